# The liquid example's "measured" S(q): hard spheres of diameter d at number density rho
# in the Percus-Yevick approximation (closed form, Wertheim 1963 and Thiele 1963, as
# written by Ashcroft and Lekner 1966), their h(r) = g(r) - 1 smeared by a Gaussian of
# s A per axis (a soft contact, as thermal motion gives: S(q) - 1 times exp(-q^2 s^2 / 2)),
# and Gaussian noise of sd in S(q) from the minimal standard generator (16807, 2^31 - 1).
#
#   awk -f make-sq.awk > liquid.sq
#
# Defaults: d = 3.4 A, rho = 0.021 1/A^3 (packing fraction 0.432), s = 0.2 A, q from
# 0.3 to 15 1/A in steps of 0.05, sd = 0.01, seed = 12345; set any with -v name=value.
BEGIN {
  if (d == "") d = 3.4
  if (rho == "") rho = 0.021
  if (s == "") s = 0.2
  if (qmin == "") qmin = 0.3
  if (qmax == "") qmax = 15
  if (dq == "") dq = 0.05
  if (sd == "") sd = 0.01
  if (seed == "") seed = 12345
  pi = atan2(0, -1)
  eta = pi * rho * d ^ 3 / 6
  # The direct correlation function inside the core, -(a + b x + g x^3), x = r / d.
  a = (1 + 2 * eta) ^ 2 / (1 - eta) ^ 4
  b = -6 * eta * (1 + eta / 2) ^ 2 / (1 - eta) ^ 4
  g = eta * a / 2
  printf "# made-up liquid: Percus-Yevick hard spheres, diameter %s A, density %s 1/A^3, packing %.4f,\n", d, rho, eta
  printf "# h(r) smeared by a Gaussian of %s A; Gaussian noise of sd %s added (seed %s)\n", s, sd, seed
  print "# q (1/A)   S(q)"
  n = int((qmax - qmin) / dq + 0.5)
  for (i = 0; i <= n; i++) {
    q = qmin + i * dq
    x = q * d
    sn = sin(x); cs = cos(x)
    rc = -24 * eta / x ^ 6 * (a * x ^ 3 * (sn - x * cs) + b * x ^ 2 * (2 * x * sn - (x * x - 2) * cs - 2) \
         + g * ((4 * x ^ 3 - 24 * x) * sn - (x ^ 4 - 12 * x * x + 24) * cs + 24))
    sq = 1 + (1 / (1 - rc) - 1) * exp(-q * q * s * s / 2)
    seed = (16807 * seed) % 2147483647; u1 = seed / 2147483647
    seed = (16807 * seed) % 2147483647; u2 = seed / 2147483647
    printf "%7.3f %10.6f\n", q, sq + sd * sqrt(-2 * log(u1)) * cos(2 * pi * u2)
  }
}
