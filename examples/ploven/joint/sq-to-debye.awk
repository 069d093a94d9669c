# A total structure factor of one atom type into the data of PLOVEN's mode d: per atom,
# f(q)^2 (S(q) - 1 + 1 + D(q)), D(q) = 4 pi rho (sin qR - qR cos qR) / q^3 the pairs of
# the mean density within R that mode d's sum holds and S(q) does not.
#
#   awk -v aff=rmc.aff.1 -v rho=0.0846711 -v R=7.04 -f sq-to-debye.awk data.sq > data.deb
#
# data.sq: q (1/A), S(q) - 1 and its error (columns 1 to 3, no header); aff: the form
# factor record of the type (a1 b1 a2 b2 a3 b3 a4 b4 c, Cromer-Mann); rho: the atom
# density of the box ("atom density in phase" of rmc.log); R: the upper edge of the last
# bin of the scattering pair distributions (the last r of rmc.pdf plus half a bin).
# Writes q as the row wrote it, the intensity and its error (times f^2). Numbers take an E
# or a Fortran D exponent (1.0D-01), in the rows and in aff alike. A row that is not three
# numbers (q above 0), or an aff whose first line is not nine numbers, stops it, naming the
# file, the line and the token, with exit status 1.
BEGIN {
  if (aff == "" || rho == "" || R == "") { print "sq-to-debye.awk: give -v aff=... -v rho=... -v R=..." > "/dev/stderr"; bad = 1; exit 1 }
  pi = atan2(0, -1)
  if ((getline rec < aff) <= 0) { print "sq-to-debye.awk: cannot read " aff > "/dev/stderr"; bad = 1; exit 1 }
  n = split(rec, k, " ")
  if (n < 9) fail(aff ", line 1: only " n " of 9 numbers")
  for (i = 1; i <= 9; i++) {
    if (!number(k[i])) fail(aff ", line 1: not a number: " k[i])
    k[i] = value(k[i])
  }
}
# A number as written, nothing glued to it: awk would read "0,5" as 0 and "2.5abc" as 2.5.
function number(s) { return s ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?$/ }
# awk reads "1.0D-01" as 1: the D is an E.
function value(s) { gsub(/[dD]/, "e", s); return s + 0 }
function fail(why) { print "sq-to-debye.awk: " why > "/dev/stderr"; bad = 1; exit 1 }
function refuse(why) { fail(FILENAME ", line " FNR ": " why) }
{
  if (NF < 3) refuse("only " NF " of 3 numbers")
  for (i = 1; i <= 3; i++) if (!number($i)) refuse("not a number: " $i)
  q = value($1)
  if (q <= 0) refuse("q must be above 0: " $1)
  s2 = (q / (4 * pi)) ^ 2
  f = k[9]; for (i = 1; i <= 4; i++) f += k[2 * i - 1] * exp(-k[2 * i] * s2)
  D = 4 * pi * rho * (sin(q * R) - q * R * cos(q * R)) / q ^ 3
  printf "%s %.4f %.4f\n", $1, f * f * (value($2) + 1 + D), f * f * value($3)
}
END { if (bad) exit 1 }
