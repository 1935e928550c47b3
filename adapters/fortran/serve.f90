! The Fortran adapter's main: serves the routine bound to C as shufadd_routine (see
! intrinsic_sum.f90) over the line protocol of `shufadd reveal`, with the request loop of the
! C adapter (serve.c compiled with -DSHUFADD_SERVE_NO_MAIN).
program serve
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_funloc, c_funptr, c_int, &
                                         c_null_char, c_size_t
  implicit none

  interface
    ! The routine under study: returns its sum of values(1:count).
    function shufadd_routine(values, count) result(total) bind(C, name='shufadd_routine')
      import :: c_double, c_size_t
      integer(c_size_t), value, intent(in) :: count
      real(c_double), intent(in) :: values(count)
      real(c_double) :: total
    end function shufadd_routine

    ! Answers the requests on standard input until it ends; returns the exit status, 0 or 1.
    function shufadd_serve(routine, program) result(status) bind(C, name='shufadd_serve')
      import :: c_char, c_funptr, c_int
      type(c_funptr), value, intent(in) :: routine
      character(kind=c_char), intent(in) :: program(*)
      integer(c_int) :: status
    end function shufadd_serve
  end interface

  integer(c_int) :: status

  status = shufadd_serve(c_funloc(shufadd_routine), 'serve_fortran' // c_null_char)
  if (status /= 0) stop status, quiet=.true.
end program serve
