# A disordered starting box for PLOVEN: n atoms placed at random in the box of rmc.par
# (its lines 6 to 14: cell edges times the cells along each edge, and the angles), each
# kept only when it lies at least dmin A from every atom placed before (nearest periodic
# image), so that no pair starts below the closest approach. Written as rmc.coo.1 rows
# (every atom movable), for input mode r.
#
#   awk -v n=500 -v dmin=2.9 -f start.awk rmc.par > rmc.coo.1
#
# -v seed=K (default 1) draws another box, -v type=T (default 1) sets the atoms' type;
# -v phase=N takes phase N's box. Random places run out of room before a packing of 0.38
# of spheres of diameter dmin (the liquid example's 1,000 atoms at dmin 3.2 A stop at
# 0.34); the script then stops, writes nothing and says how far it got: the atoms
# placed, the density reached and the packing. PLOVEN raises no closest approach: it
# refuses every move that leaves a pair of the moved atom below its closest approach
# (line 19 of rmc.par), so a pair that starts below it leaves only by one move that takes
# it there. A dmin below the closest approach serves only within about the largest move
# (line 20): in the liquid example, closest approach 3.0 A and moves of 0.3 A, 218 pairs
# start below it from dmin 2.9 and 3 are left after 60 cycles, from dmin 2.6 583 and 245.
# For a denser start take a lattice (docs/scattering.md, "What a measured S(q) needs").
BEGIN {
  if (n == "" || dmin == "") { print "start.awk: give -v n=... (atoms) -v dmin=... (A)" > "/dev/stderr"; bad = 1; exit 1 }
  if (seed == "") seed = 1
  if (type == "") type = 1
  if (phase == "") phase = 1
  pi = atan2(0, -1)
}
FNR >= 6 && FNR <= 14 { v[FNR] = $phase }
END {
  if (bad) exit 1
  a = v[6] * v[9]; b = v[7] * v[10]; c = v[8] * v[11]
  al = v[12] * pi / 180; be = v[13] * pi / 180; ga = v[14] * pi / 180
  cast = (cos(be) * cos(ga) - cos(al)) / (sin(be) * sin(ga))
  ax = a; bx = b * cos(ga); by = b * sin(ga); cx = c * cos(be); cy = -c * sin(be) * cast
  cz = a * b * c * sqrt(1 - cos(al) ^ 2 - cos(be) ^ 2 - cos(ga) ^ 2 + 2 * cos(al) * cos(be) * cos(ga)) / (a * b * sin(ga))
  if (!(a > 0 && b > 0 && c > 0 && cz > 0)) { print "start.awk: no box in lines 6 to 14 of rmc.par" > "/dev/stderr"; exit 1 }
  vol = ax * by * cz
  # Perpendicular widths of the box, vol over the area of each pair of faces.
  w1 = vol / sqrt((by * cz) ^ 2 + (bx * cz) ^ 2 + (bx * cy - by * cx) ^ 2)
  w2 = vol / sqrt((ax * cz) ^ 2 + (ax * cy) ^ 2)
  w3 = vol / (ax * by)
  if (2 * dmin >= w1 || 2 * dmin >= w2 || 2 * dmin >= w3) { print "start.awk: the box is narrower than 2 dmin" > "/dev/stderr"; exit 1 }
  # A place f in the box lies in grid cell int((f + 0.5) m), as rmc/input/periodic.h
  # places it.
  # A grid of cells at least dmin wide: a close atom lies in one of the 27 around a place.
  m1 = int(w1 / dmin); m2 = int(w2 / dmin); m3 = int(w3 / dmin)
  if (m1 > 50) m1 = 50; if (m2 > 50) m2 = 50; if (m3 > 50) m3 = 50
  d2 = dmin * dmin
  for (k = 1; k <= n; k++) {
    for (try = 1; ; try++) {
      if (try > 20000) {
        printf "start.awk: no room for atom %d in 20000 tries: %d of %d atoms placed, %.5f atoms per A^3 of the %.5f asked, a packing of %.3f of spheres of diameter dmin: fewer atoms, a smaller dmin or a lattice\n", \
          k, k - 1, n, (k - 1) / vol, n / vol, (k - 1) * pi / 6 * dmin ^ 3 / vol > "/dev/stderr"; exit 1
      }
      seed = (16807 * seed) % 2147483647; f1 = seed / 2147483647 - 0.5
      seed = (16807 * seed) % 2147483647; f2 = seed / 2147483647 - 0.5
      seed = (16807 * seed) % 2147483647; f3 = seed / 2147483647 - 0.5
      g1 = int((f1 + 0.5) * m1); g2 = int((f2 + 0.5) * m2); g3 = int((f3 + 0.5) * m3)
      ok = 1
      for (i = -1; i <= 1 && ok; i++) for (j = -1; j <= 1 && ok; j++) for (l = -1; l <= 1 && ok; l++) {
        key = ((g1 + i + m1) % m1) " " ((g2 + j + m2) % m2) " " ((g3 + l + m3) % m3)
        cnt = split(cell[key], list, " ")
        for (p = 1; p <= cnt && ok; p++) {
          o = list[p]
          e1 = nearest_image(f1 - x1[o]); e2 = nearest_image(f2 - x2[o]); e3 = nearest_image(f3 - x3[o])
          dz = cz * e3; dy = by * e2 + cy * e3; dx = ax * e1 + bx * e2 + cx * e3
          if (dx * dx + dy * dy + dz * dz < d2) ok = 0
        }
      }
      if (ok) break
    }
    x1[k] = f1; x2[k] = f2; x3[k] = f3
    key = g1 " " g2 " " g3
    cell[key] = cell[key] " " k
  }
  # Written only when every atom found its place.
  for (k = 1; k <= n; k++)
    printf "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", k, type, ax * x1[k] + bx * x2[k] + cx * x3[k], \
      by * x2[k] + cy * x3[k], cz * x3[k], 0, 1
}

# A difference of two box positions taken to its nearest image: less its nearest whole
# number, halves away from zero, formed as rmc/input/periodic.h forms it in 8 bytes (the
# half less one unit in the last place added with the sign, the sum truncated), so the
# double just below 1/2 stays. awk cannot include that header, so the script keeps this
# copy of first-shell.awk's, which must follow it.
function nearest_image(d) { return d - int(d + (d < 0 ? -0.49999999999999994 : 0.49999999999999994)) }
