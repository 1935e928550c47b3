! Fortran DO loop over the shuffled values.
program do_loop
  use, intrinsic :: iso_fortran_env, only: real64
  use port_workload
  implicit none
  real(real64) :: v(n), s
  integer :: i
  v = shuffled_values(seed_argument())
  s = 0.0_real64
  do i = 1, n
    s = s + v(i)
  end do
  call print_line(s)
end program do_loop
