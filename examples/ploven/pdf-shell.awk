# The first shell of a pair-distribution table rmc.pdf read two ways, up to hi (A): the
# moment of the whole shell, weights r^2 g(r), and the Gaussian of its peak, a parabola
# fitted to ln(r^2 g(r)) over the peak's own bins: from the bin of the largest r^2 g(r)
# outwards on each side while a bin holds at least a fifth of the peak's and, below half
# of it, less than the bin before it. So a shoulder or a second peak that stays above a
# fifth, or a bin of a sparse tail beyond an emptier one, is left out where a fifth alone
# would take it in; the line gives the bins taken. Both variances lose the bin's own share
# dr^2/12. A line "not one Gaussian: ..." follows where more than 5 % of r^2 g(r) up to hi
# lies outside the peak's bins beyond what its Gaussian puts there, or where the Gaussian
# is wider than the moment of all of r^2 g(r) up to hi by more than 30 %: a second peak
# or a shoulder within the peak's bins widens it so (two peaks two of the first's sigma
# apart, the second of a fifth of the pairs: 45 %), where a Gaussian and its noise do not
# (within 11 % for tables of 1,500 pairs, now and then 30 % for 300 in bins of a fifth of
# their sigma). The table holds no pair counts to test its shape against, as
# first-shell.awk does on the box: these are the rules that stand in for that test.
#
#   awk -v hi=3.09 -f pdf-shell.awk rmc.pdf
#   awk -v hi=3.3 -v pair=2 -f pdf-shell.awk rmc.pdf      the second pair of the table
#
# pair: which pair of the table (columns 2N and 2N + 1, g and the running coordination
# number; the pairs in use in the order of rmc.par's line 19, docs/ploven-inputs.md,
# "rmc.cyc and rmc.pdf"), 1 by default.
BEGIN {
  if (hi == "") { print "pdf-shell.awk: give -v hi=... (A)" > "/dev/stderr"; bad = 1; exit 1 }
  if (pair == "") pair = 1
  if (pair !~ /^[1-9][0-9]*$/) { print "pdf-shell.awk: -v pair=N takes a pair of the table, 1, 2, ..: " pair > "/dev/stderr"; bad = 1; exit 1 }
  col = 2 * pair
}
NF < col + 1 { print "pdf-shell.awk: " FILENAME " has no pair " pair " (line " FNR " holds " int((NF - 1) / 2) " pairs)" > "/dev/stderr"; bad = 1; exit 1 }
$1 <= hi { n++; r[n] = $1; w[n] = $1 * $1 * $col; if (w[n] > w[p]) p = n }
END {
  if (bad) exit 1
  for (i = 1; i <= n; i++) { s += w[i]; m += w[i] * r[i]; q += w[i] * r[i] * r[i] }
  if (!(s > 0)) { print "pdf-shell.awk: pair " pair " holds no pair up to " hi " A" > "/dev/stderr"; exit 1 }
  dr = r[2] - r[1]
  m /= s; printf "moment:   mean %.4f A, variance %.5f A^2\n", m, q / s - m * m - dr * dr / 12
  for (first = p; first > 1 && w[first - 1] >= w[p] / 5 && (w[first - 1] >= w[p] / 2 || w[first - 1] < w[first]); first--);
  for (last = p; last < n && w[last + 1] >= w[p] / 5 && (w[last + 1] >= w[p] / 2 || w[last + 1] < w[last]); last++);
  if (last - first < 2) { printf "Gaussian: no fit, the peak holds %d bins above a fifth\n", last - first + 1; exit }
  for (i = first; i <= last; i++) { x = r[i] - r[p]; y = log(w[i])
    a0++; a1 += x; a2 += x * x; a3 += x ^ 3; a4 += x ^ 4; b0 += y; b1 += x * y; b2 += x * x * y }
  d = a0 * (a2 * a4 - a3 * a3) - a1 * (a1 * a4 - a2 * a3) + a2 * (a1 * a3 - a2 * a2)
  c1 = (a0 * (b1 * a4 - b2 * a3) - b0 * (a1 * a4 - a2 * a3) + a2 * (a1 * b2 - a2 * b1)) / d
  c2 = (a0 * (a2 * b2 - a3 * b1) - a1 * (a1 * b2 - a2 * b1) + b0 * (a1 * a3 - a2 * a2)) / d
  mv = q / s - m * m - dr * dr / 12; gv = -1 / (2 * c2) - dr * dr / 12
  printf "Gaussian: mean %.4f A, variance %.5f A^2 (the bins at %.3f to %.3f A)\n", r[p] - c1 / (2 * c2), gv, r[first], r[last]
  # The share of r^2 g(r) up to hi in the bins outside the peak's beyond what its Gaussian
  # puts there. The table holds no pair counts to tell noise by, so only a share well past
  # a wing's noise is named: 5 %.
  c0 = (b0 - c1 * a1 - c2 * a2) / a0
  for (i = 1; i <= n; i++) if (i < first || i > last) { x = r[i] - r[p]; out += w[i] - exp(c0 + c1 * x + c2 * x * x) }
  if (out > 0.05 * s)
    printf "not one Gaussian: %.1f %% of r^2 g(r) up to %s A lies outside the peak's bins beyond what its Gaussian puts there: a second peak, a tail or a pile (first-shell.awk on the box tells which)\n", 100 * out / s, hi
  if (gv > 1.3 * mv)
    printf "not one Gaussian: its variance lies %.0f %% above the moment's of all of r^2 g(r) up to %s A: the peak's bins span a second peak or a shoulder that widens it, or the table's noise (first-shell.awk on the box tells which)\n", 100 * (gv / mv - 1), hi
}
