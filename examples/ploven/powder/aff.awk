# The form factors rmc.aff.N of a list of atoms or ions, in the run's type order, from the
# Cromer-Mann table f0_CromerMann.dat (its records list a1 a2 a3 a4 c b1 b2 b3 b4; PLOVEN
# reads a1 b1 a2 b2 a3 b3 a4 b4 c). Symbols as the table writes them: Na, Cl, Fe3+, O2-.
#
#   awk -v types="Na Cl" -f aff.awk f0_CromerMann.dat > rmc.aff.1
#
# A symbol the table lacks stops it with exit status 1 and writes nothing.
BEGIN { n = split(types, want, " ") }
$1 == "#S" { symbol = $3; next }
symbol != "" && NF == 9 && $1 !~ /^#/ {
  rec[symbol] = $1 " " $6 " " $2 " " $7 " " $3 " " $8 " " $4 " " $9 " " $5
  symbol = ""
}
END {
  if (n == 0) { print "aff.awk: no types (-v types=\"Na Cl\")" > "/dev/stderr"; exit 1 }
  for (i = 1; i <= n; i++)
    if (!(want[i] in rec)) { print "aff.awk: " want[i] " is not in the table" > "/dev/stderr"; exit 1 }
  for (i = 1; i <= n; i++) print rec[want[i]], want[i]
}
