# A starting box of its own for each seed, for input mode r: the sites of a unit cell
# (rmc.ucc.1: type x y z, fractions of the cell, and an occupancy of 1 or none) repeated
# over the cells of rmc.par (lines 6 to 14: the edges a, b, c in A, the cells along each
# and the angles alpha, beta, gamma; any triclinic cell), each Cartesian coordinate
# blurred by a Gaussian of variance var (A^2), written as rmc.coo.1 rows, every atom
# movable. The cell's edges lie as PLOVEN lays them: a along x, b in the xy plane, so
# that a row read in input mode r is the atom PLOVEN would generate there from the same
# cell (input mode g), the box's origin at a cell's corner where PLOVEN's is at its
# middle, a whole box's shift. The atoms follow PLOVEN's order: the cells along a
# slowest, then b, then c, the sites fastest. The random numbers are the minimal
# standard generator (16807 and 2^31 - 1) from seed * 7919 + 1.
#
#   awk -v seed=1 -v var=0.003 -f blur.awk rmc.par rmc.ucc.1 > rmc.coo.1
#
# Refused, writing nothing, with the file, line and token: an rmc.par of several phases,
# a line of 2 or 6 to 14 missing or no number where one stands, cells that are no whole
# number of at least 1, edges or angles that make no cell, and a site line short of its
# four numbers, of a type outside 1 to 99 or of a partial occupancy (PLOVEN draws those
# in input mode g).
BEGIN {
  pi = atan2(0, -1)
  if (var == "") var = 0
  if (seed == "") seed = 1
  if (ARGC != 3) fail("give rmc.par and the unit cell: awk -v seed=1 -v var=0.003 -f blur.awk rmc.par rmc.ucc.1")
  if (!is_real(var) || real(var) < 0) fail("-v var=" var ": no variance (A^2, 0 or more)")
  if (seed !~ /^[0-9]+$/ || seed + 0 < 1) fail("-v seed=" seed ": no whole number of at least 1")
  var = real(var)
  seed = seed * 7919 + 1
  for (f = 1; f <= 2; f++) if ((getline probe < ARGV[f]) < 0) fail(ARGV[f] ": cannot be read")
  for (f = 1; f <= 2; f++) close(ARGV[f])
}
{ sub(/\r$/, "") }
FILENAME == ARGV[1] {
  if (FNR == 2) {
    t = first_item(); if (t !~ /^[+]?[0-9]+$/) bad(2, t, "no number of phases")
    if (t + 0 != 1) fail(ARGV[1] ", line 2: " t " phases: blur.awk builds the box of one phase")
    got[2] = 1
  }
  if (FNR >= 6 && FNR <= 14) { t = first_item(); got[FNR] = 1; item[FNR] = t }
  next
}
{
  if ($0 ~ /[0-9],[0-9]/) fail(ARGV[2] ", line " FNR ": a decimal comma (a point is the decimal sign): " $0)
  nw = split($0, w, /[ \t,]+/); nt = 0
  for (i = 1; i <= nw; i++) if (w[i] != "") u[++nt] = w[i]
  if (nt < 4) fail(ARGV[2] ", line " FNR ": " nt " of the 4 numbers of a site (type x y z)")
  if (u[1] !~ /^[+]?[0-9]+$/ || u[1] + 0 < 1 || u[1] + 0 > 99) fail(ARGV[2] ", line " FNR ": \"" u[1] "\" is no atom type (1 to 99)")
  for (i = 2; i <= 4; i++) if (!is_real(u[i])) fail(ARGV[2] ", line " FNR ": \"" u[i] "\" is no number")
  if (nt >= 5) {
    if (!is_real(u[5])) fail(ARGV[2] ", line " FNR ": \"" u[5] "\" is no occupancy")
    if (real(u[5]) != 0 && real(u[5]) != 1)
      fail(ARGV[2] ", line " FNR ": occupancy " u[5] ": blur.awk places every site whole (PLOVEN draws a partial one in input mode g)")
  }
  ty[++ns] = u[1] + 0; sx[ns] = real(u[2]); sy[ns] = real(u[3]); sz[ns] = real(u[4])
}
END {
  if (failed) exit 1
  if (!got[2]) fail(ARGV[1] ": no line 2 (the phases)")
  for (l = 6; l <= 14; l++) {
    if (!got[l]) fail(ARGV[1] ": no line " l " (" what(l) ")")
    if (l >= 9 && l <= 11) {
      if (item[l] !~ /^[+]?[0-9]+$/ || item[l] + 0 < 1) bad(l, item[l], "no whole number of cells (1 or more)")
      v[l] = item[l] + 0
    } else {
      if (!is_real(item[l])) bad(l, item[l], "no number")
      v[l] = real(item[l])
      if (l <= 8 && !(v[l] > 0)) bad(l, item[l], "no edge (A, above 0)")
      if (l >= 12 && !(v[l] > 0 && v[l] < 180)) bad(l, item[l], "no angle (degrees, above 0 and below 180)")
    }
  }
  if (ns == 0) fail(ARGV[2] ": no site")
  a = v[6]; b = v[7]; c = v[8]; na = v[9]; nb = v[10]; nc = v[11]
  ca = cosd(v[12]); cb = cosd(v[13]); cg = cosd(v[14]); sb = sind(v[13]); sg = sind(v[14])
  rad = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg
  if (!(rad > 1e-12)) fail(ARGV[1] ", lines 12 to 14: the angles " v[12] ", " v[13] ", " v[14] " make no cell")
  if (ns * na * nb * nc > 999999) fail((ns * na * nb * nc) " atoms: more than the 999999 that rmc.coo rows number")
  # One cell's edge vectors, rows of PLOVEN's box matrix for one cell.
  cast = (cb * cg - ca) / (sb * sg)
  ax = a; bx = b * cg; by = b * sg; cx = c * cb; cy = -c * sb * cast; cz = c * sqrt(rad) / sg
  for (i = 0; i < na; i++) for (j = 0; j < nb; j++) for (l = 0; l < nc; l++) for (m = 1; m <= ns; m++) {
    f1 = i + sx[m]; f2 = j + sy[m]; f3 = l + sz[m]
    p[0] = f1 * ax + f2 * bx + f3 * cx; p[1] = f2 * by + f3 * cy; p[2] = f3 * cz
    for (q = 0; q < 3; q++) {
      seed = (16807 * seed) % 2147483647; u1 = seed / 2147483647
      seed = (16807 * seed) % 2147483647; u2 = seed / 2147483647
      p[q] += sqrt(var) * sqrt(-2 * log(u1)) * cos(2 * pi * u2)
    }
    printf "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", ++k, ty[m], p[0], p[1], p[2], 0, 1
  }
}

function fail(s) { if (!failed) print "blur.awk: " s > "/dev/stderr"; failed = 1; exit 1 }
function bad(l, t, s) { fail(ARGV[1] ", line " l ": \"" t "\": " s) }
function what(l) {
  return l <= 8 ? "the edge " substr("abc", l - 5, 1) : l <= 11 ? "the cells along " substr("abc", l - 8, 1) \
    : "the angle " (l == 12 ? "alpha" : l == 13 ? "beta" : "gamma")
}
# The first item of an rmc.par line: items end at a blank or a comma, and a comma between
# two digits is a decimal comma, refused.
function first_item(   s) {
  s = $0; sub(/^[ \t,]+/, "", s); sub(/[ \t].*/, "", s)
  if (s ~ /[0-9],[0-9]/) fail(ARGV[1] ", line " FNR ": \"" s "\": a decimal comma (a point is the decimal sign)")
  sub(/,.*/, "", s)
  return s
}
# A real as written: no inf or nan, none beyond 1e30 and none that underflows to 0.
function is_real(s,   m) {
  if (s !~ /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][+-]?[0-9]+)?$/) return 0
  m = s; sub(/[eEdD].*/, "", m)
  return real(s) < 1e30 && real(s) > -1e30 && !(real(s) == 0 && m ~ /[1-9]/)
}
function real(s) { gsub(/[dD]/, "e", s); return s + 0 }
# Right angles exactly: the cosine of 90 degrees is 0, not 6e-17.
function cosd(x) { return x == 90 ? 0 : cos(x * pi / 180) }
function sind(x) { return x == 90 ? 1 : sin(x * pi / 180) }
