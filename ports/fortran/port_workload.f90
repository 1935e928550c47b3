! The probe workload for the Fortran ports: the value table, the seed's order, the shuffled
! copy a port sums, and the report line. 32-bit unsigned arithmetic is done in 64-bit integers.
module port_workload
  use, intrinsic :: iso_fortran_env, only: int64, real64
  implicit none
  private
  public :: n, shuffled_values, seed_argument, print_line

  integer, parameter :: n = 10000                        ! entries in the table
  integer(int64), parameter :: mask32 = 4294967295_int64 ! arithmetic modulo 2**32
  integer(int64), parameter :: initial_state = int(z'92D68CA2', int64) ! state at start
  integer(int64), parameter :: seed_multiplier = int(z'9E3779B1', int64) ! spreads a seed
  integer(int64), parameter :: draw_modulus = 2000001_int64 ! draws reduce to 0 .. 2000000
  integer(int64), parameter :: draw_offset = 1000000_int64  ! centres numerators on zero
  real(real64), parameter :: divisor = 1000000.0_real64     ! division scaling
  integer(int64), parameter :: half_word = 65536_int64      ! 2**16, for the 32-bit product

contains

  ! Returns the xorshift (13, 17, 5) successor of a 32-bit state.
  pure function xorshift32(state) result(next)
    integer(int64), intent(in) :: state
    integer(int64) :: next
    next = ieor(state, iand(ishft(state, 13), mask32))
    next = ieor(next, ishft(next, -17))
    next = ieor(next, iand(ishft(next, 5), mask32))
  end function xorshift32

  ! Returns a * b modulo 2**32 for a, b below 2**32, without overflowing 64 bits.
  pure function mul32(a, b) result(p)
    integer(int64), intent(in) :: a, b
    integer(int64) :: p
    p = iand(iand(a, half_word - 1) * b + iand(ishft(a, -16) * b, half_word - 1) * half_word, mask32)
  end function mul32

  ! Returns the values in the seed's visiting order.
  function shuffled_values(seed) result(v)
    integer(int64), intent(in) :: seed
    real(real64) :: v(n)
    real(real64), allocatable :: values(:)
    integer, allocatable :: order(:)
    integer :: i, j, tmp
    integer(int64) :: state, m
    allocate (values(n), order(n))
    state = initial_state
    do i = 1, n
      state = xorshift32(state)
      values(i) = real(mod(state, draw_modulus) - draw_offset, real64) / divisor
      order(i) = i
    end do
    state = ieor(mul32(iand(seed, mask32), seed_multiplier), initial_state)
    do m = n, 2, -1
      state = xorshift32(state)
      j = int(mod(state, m)) + 1
      tmp = order(m); order(m) = order(j); order(j) = tmp
    end do
    do i = 1, n
      v(i) = values(order(i))
    end do
  end function shuffled_values

  ! Returns the seed given as the first argument; stops with status 2 when there is none.
  function seed_argument() result(seed)
    integer(int64) :: seed
    character(len=64) :: text
    integer :: status
    if (command_argument_count() < 1) then
      write (0, '(a)') 'usage: port SEED'
      error stop 2
    end if
    call get_command_argument(1, text)
    read (text, *, iostat=status) seed
    if (status /= 0) seed = 0
  end function seed_argument

  ! Prints the total's bit pattern as 16 lower-case hexadecimal digits.
  subroutine print_line(total)
    real(real64), intent(in) :: total
    character(len=16) :: digits
    integer :: i
    write (digits, '(z16.16)') transfer(total, 0_int64)
    do i = 1, len(digits)
      if (digits(i:i) >= 'A' .and. digits(i:i) <= 'F') digits(i:i) = achar(iachar(digits(i:i)) + 32)
    end do
    write (*, '(a)') digits
  end subroutine print_line

end module port_workload
