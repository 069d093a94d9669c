# The distances of a shell in a PLOVEN box: every pair of atoms whose distance lies in
# [lo, hi) A, counted once, at PLOVEN's own distance (each component of the difference in
# box units taken to its nearest whole number, the nearest periodic image up to half the
# box's width). Prints the pairs, their mean distance, variance, skewness and the
# fourth cumulant: the moments of the shell's exact distances, no bins; then the
# Gaussian of the shell's peak from the same distances on bins of 0.01 A (-v bin=...).
#
#   awk -v lo=2.16 -v hi=3.09 -f first-shell.awk rmc.par rmc.coo.1
#
# rmc.par gives the box (its lines 6 to 14, cell edges times the cells along each edge);
# -v phase=N takes phase N's values (default 1), -v ta=T -v tb=U only the pairs of atom
# types T and U. The box file is rmc.coo.N, rmc.coo.ini.N or rmc.coo.min.N of that phase.
# Time grows with the square of the atoms: about half a minute for 10,000 in mawk.
BEGIN {
  if (lo == "" || hi == "") { print "first-shell.awk: give -v lo=... -v hi=... (A)" > "/dev/stderr"; bad = 1; exit 1 }
  if (phase == "") phase = 1
  pi = atan2(0, -1)
}
FNR == NR {
  if (FNR >= 6 && FNR <= 14) v[FNR] = $phase
  next
}
{
  n++
  t[n] = substr($0, 8, 2) + 0
  x[n] = substr($0, 11, 13) + 0; y[n] = substr($0, 25, 13) + 0; z[n] = substr($0, 39, 13) + 0
}
END {
  if (bad) exit 1
  # The box: edges a, b, c along x, in the xy plane and beyond it.
  a = v[6] * v[9]; b = v[7] * v[10]; c = v[8] * v[11]
  al = v[12] * pi / 180; be = v[13] * pi / 180; ga = v[14] * pi / 180
  cast = (cos(be) * cos(ga) - cos(al)) / (sin(be) * sin(ga))
  ax = a; bx = b * cos(ga); by = b * sin(ga); cx = c * cos(be); cy = -c * sin(be) * cast
  cz = a * b * c * sqrt(1 - cos(al) ^ 2 - cos(be) ^ 2 - cos(ga) ^ 2 + 2 * cos(al) * cos(be) * cos(ga)) / (a * b * sin(ga))
  if (!(a > 0 && b > 0 && c > 0 && cz > 0)) { print "first-shell.awk: no box in lines 6 to 14 of the first file" > "/dev/stderr"; exit 1 }
  for (i = 1; i <= n; i++) { f3[i] = z[i] / cz; f2[i] = (y[i] - cy * f3[i]) / by; f1[i] = (x[i] - bx * f2[i] - cx * f3[i]) / ax }
  lo2 = lo * lo; hi2 = hi * hi
  for (i = 1; i < n; i++)
    for (j = i + 1; j <= n; j++) {
      if (ta != "" && !((t[i] == ta && t[j] == tb) || (t[i] == tb && t[j] == ta))) continue
      d1 = f1[j] - f1[i]; d1 -= (d1 >= 0 ? int(d1 + 0.5) : -int(-d1 + 0.5))
      d2 = f2[j] - f2[i]; d2 -= (d2 >= 0 ? int(d2 + 0.5) : -int(-d2 + 0.5))
      d3 = f3[j] - f3[i]; d3 -= (d3 >= 0 ? int(d3 + 0.5) : -int(-d3 + 0.5))
      dz = cz * d3; dy = by * d2 + cy * d3; dx = ax * d1 + bx * d2 + cx * d3
      r2 = dx * dx + dy * dy + dz * dz
      if (r2 < lo2 || r2 >= hi2) continue
      m++; r[m] = sqrt(r2); s += r[m]
    }
  if (m == 0) { printf "pairs 0 in %s to %s A\n", lo, hi; exit }
  mean = s / m
  for (k = 1; k <= m; k++) { e = r[k] - mean; m2 += e * e; m3 += e ^ 3; m4 += e ^ 4 }
  m2 /= m; m3 /= m; m4 /= m
  printf "pairs %d in %s to %s A: mean %.4f A, variance %.5f A^2, skewness %.2f, fourth cumulant %.2e A^4\n", \
    m, lo, hi, mean, m2, (m2 > 0 ? m3 / m2 ^ 1.5 : 0), m4 - 3 * m2 * m2
  # The Gaussian of the peak, as pdf-shell.awk reads rmc.pdf, from the same distances
  # counted on fine bins: a parabola fitted to ln(count) over the bins around the
  # highest that hold at least a fifth of its count, less the bin's own share.
  if (bin == "") bin = 0.01
  nb = int((hi - lo) / bin) + 1
  for (k = 1; k <= m; k++) { j = int((r[k] - lo) / bin); cnt[j]++ }
  pk = 0
  for (j = 1; j < nb; j++) if (cnt[j] > cnt[pk]) pk = j
  for (j0 = pk; j0 > 0 && cnt[j0 - 1] >= cnt[pk] / 5; j0--);
  for (j1 = pk; j1 < nb - 1 && cnt[j1 + 1] >= cnt[pk] / 5; j1++);
  if (j1 - j0 < 2) { printf "Gaussian on %s A bins: fewer than three bins above a fifth of the peak\n", bin; exit }
  for (j = j0; j <= j1; j++) {
    ux = (j - pk) * bin; uy = log(cnt[j])
    a0++; a1 += ux; a2 += ux * ux; a3 += ux ^ 3; a4 += ux ^ 4; b0 += uy; b1 += ux * uy; b2 += ux * ux * uy
  }
  dd = a0 * (a2 * a4 - a3 * a3) - a1 * (a1 * a4 - a2 * a3) + a2 * (a1 * a3 - a2 * a2)
  c1 = (a0 * (b1 * a4 - b2 * a3) - b0 * (a1 * a4 - a2 * a3) + a2 * (a1 * b2 - a2 * b1)) / dd
  c2 = (a0 * (a2 * b2 - a3 * b1) - a1 * (a1 * b2 - a2 * b1) + b0 * (a1 * a3 - a2 * a2)) / dd
  printf "Gaussian on %s A bins: mean %.4f A, variance %.5f A^2\n", bin, lo + (pk + 0.5) * bin - c1 / (2 * c2), \
    -1 / (2 * c2) - bin * bin / 12
}
