! The routine under study: the intrinsic SUM of the values, as gfortran compiles it.
! Any routine is plugged in the same way: a function of the values and their count, bound to C
! under the name shufadd_routine.
function intrinsic_sum(values, count) result(total) bind(C, name='shufadd_routine')
  use, intrinsic :: iso_c_binding, only: c_double, c_size_t
  implicit none
  integer(c_size_t), value, intent(in) :: count
  real(c_double), intent(in) :: values(count)
  real(c_double) :: total

  total = sum(values)
end function intrinsic_sum
