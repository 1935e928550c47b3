! Fortran SUM intrinsic over the shuffled values.
program sum_intrinsic
  use, intrinsic :: iso_fortran_env, only: real64
  use port_workload
  implicit none
  real(real64) :: v(n)
  v = shuffled_values(seed_argument())
  call print_line(sum(v))
end program sum_intrinsic
