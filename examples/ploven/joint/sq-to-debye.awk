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
# Writes q, the intensity and its error (times f^2). A row that is not three numbers (q
# above 0) stops it, naming the file, the line and the token, with exit status 1.
BEGIN {
  if (aff == "" || rho == "" || R == "") { print "sq-to-debye.awk: give -v aff=... -v rho=... -v R=..." > "/dev/stderr"; bad = 1; exit 1 }
  pi = atan2(0, -1)
  if ((getline rec < aff) <= 0) { print "sq-to-debye.awk: cannot read " aff > "/dev/stderr"; bad = 1; exit 1 }
  split(rec, k, " ")
}
# A number as written, nothing glued to it: awk would read "0,5" as 0 and "2.5abc" as 2.5.
function number(s) { return s ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }
function refuse(why) {
  print "sq-to-debye.awk: " FILENAME ", line " FNR ": " why > "/dev/stderr"; bad = 1; exit 1
}
{
  if (NF < 3) refuse("only " NF " of 3 numbers")
  for (i = 1; i <= 3; i++) if (!number($i)) refuse("not a number: " $i)
  if ($1 <= 0) refuse("q must be above 0: " $1)
  q = $1; s2 = (q / (4 * pi)) ^ 2
  f = k[9]; for (i = 1; i <= 4; i++) f += k[2 * i - 1] * exp(-k[2 * i] * s2)
  D = 4 * pi * rho * (sin(q * R) - q * R * cos(q * R)) / q ^ 3
  printf "%.2f %.4f %.4f\n", q, f * f * ($2 + 1 + D), f * f * $3
}
END { if (bad) exit 1 }
