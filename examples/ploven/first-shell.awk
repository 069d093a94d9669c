# The distances of a shell in a PLOVEN box: every pair of atoms whose distance r lies in
# lo <= r < hi (A), counted once, at PLOVEN's own distance (each component of the
# difference in box units taken to its nearest whole number, the nearest periodic image up
# to half the box's width). Prints, line by line:
# - "pairs N ...": the pairs, their mean distance, variance, skewness and fourth cumulant,
#   the moments of the shell's exact distances, no bins;
# - "coordination: ...": what N means per atom. Each pair is counted once, so around an
#   atom of type T lie N / (atoms of T) of type U for unlike types, 2 N / (atoms of T) of
#   its own type for like ones (and for all pairs, without ta and tb);
# - "within their ... bins ...": where within its bin of rmc.pdf each pair lies, the shares
#   of the lower and upper quarter, and "crowd: ..." where they crowd to one side (below);
# - "least-squares Gaussian: ...": the Gaussian of the same distances with its errors and
#   area, which follows the peak and hardly sees a sparse tail: neither lo nor hi moves it
#   while they stay clear of it;
# - "shell fit: N n R r A s2 v A^2 (k K1 to K2, k^W)", given -v kmin=K1 -v kmax=K2 -v kw=W
#   (and -v feff=FILE, the shell's FEFF path file): the single Gaussian shell whose EXAFS
#   over that k range and weight lies nearest to the EXAFS of the shell's own pairs, N held
#   at the pairs per atom of ta (give the absorber as ta), R and s2 fitted: the reading to
#   set beside an EXAFS shell fit (shell_fit(), below; without a file the amplitude is 1,
#   the phase 0 and no mean free path damps, which leaves out how the path weighs each k);
# - "not one Gaussian: ..." where the range holds more than that Gaussian (a range of 100
#   pairs or more): a second peak, pairs piled at the shortest distance, or a tail it
#   leaves out (shape(), below), or pairs within its 3 sigma that do not follow it, as
#   a second peak within them does (fit_test()), or two sub-shells (sub_shells()). Its
#   variance then is that of one part of the range, or of both;
# - "cut short: ..." where lo or hi lies within 3 sigma of the Gaussian's mean (a range of
#   100 pairs or more): the range leaves out a part of the shell.
#
#   awk -v lo=2.16 -v hi=3.09 -f first-shell.awk rmc.par rmc.coo.1
#   awk -v lo=2.1 -v hi=3.3 -v ta=1 -v tb=2 -f first-shell.awk rmc.par rmc.coo.1    types 1 and 2
#   awk -v lo=2.16 -v hi=3.09 -f first-shell.awk rmc.log rmc.coo.1      in scattering mode r
#   awk -v lo=2.1 -v hi=3.3 -v ta=1 -v tb=2 -v kmin=3 -v kmax=13 -v kw=2 -v feff=feff_znse.dat \
#     -f first-shell.awk rmc.par rmc.coo.1                                   with the shell fit
#
# lo: below the shell's shortest pair; hi: the middle to the pair's next shell or the radius,
# the lower (fcc: (a/sqrt(2) + a)/2). The first file gives the box's cell and its bins: rmc.par
# (lines 6 to 14, cell edges times the cells along each edge; 17 to 19 the bins) in every
# mode but r; in mode r the boxes take rie.par's cell and, at coupling 1 and above, each
# refined one, so rmc.log, whose line "cell of the box in FILE (...)" written with each
# box file gives that box's own cell (the last such line for the file is taken). rmc.par
# of mode r is refused. -v phase=N takes phase N's values of rmc.par (default 1), -v ta=T
# -v tb=U only the pairs of atom types T and U (both or neither, types the box holds). The
# box file is rmc.coo.N, rmc.coo.ini.N or rmc.coo.min.N of that phase. Time grows with the
# square of the atoms: about half a minute for 10,000 in mawk.
BEGIN {
  if (lo == "" || hi == "") { print "first-shell.awk: give -v lo=... -v hi=... (A)" > "/dev/stderr"; bad = 1; exit 1 }
  if ((ta == "") != (tb == "")) {
    print "first-shell.awk: give both -v ta=T and -v tb=U (the pair's two atom types; ta=T tb=T for like pairs), or neither" > "/dev/stderr"
    bad = 1; exit 1
  }
  if (phase == "") phase = 1
  pi = atan2(0, -1)
  if (kmin != "" || kmax != "" || kw != "" || feff != "") {
    if (kmin == "" || kmax == "" || kw == "") fail("give -v kmin=K1 -v kmax=K2 -v kw=W together (the shell fit's k range in 1/A and its k weight)")
    if (!number(kmin) || !number(kmax) || !number(kw)) fail("kmin " kmin ", kmax " kmax ", kw " kw ": give numbers")
    if (!in_range(value(kmin), kmin) || !in_range(value(kmax), kmax) || !in_range(value(kw), kw))
      fail("kmin " kmin ", kmax " kmax ", kw " kw ": out of range")
    kmin = value(kmin); kmax = value(kmax); kw = value(kw)
    if (!(kmin + 0 > 0 && kmax + 0 > kmin + 0 && kmax + 0 <= 100)) fail("the k range " kmin " to " kmax " 1/A: give 0 < kmin < kmax <= 100")
    if (!(kw + 0 >= 0 && kw + 0 <= 4)) fail("the k weight " kw ": give 0 to 4")
    read_path()
  }
}
FNR == NR {
  if (FNR == 1) { box = ARGV[2]; sub(/.*\//, "", box); tag = "cell of the box in " box " (" }
  if (FNR >= 6 && FNR <= 14) v[FNR] = $phase
  # rmc.par's line 4: the sets, their probes, then the scattering mode.
  if (FNR == 4) { line = $0; sub(/^[ ,]+/, "", line); split(line, item, /[ ,]+/); mode = item[item[1] + 2]; pnd = item[1] + 0 }
  # The bins of rmc.pdf: line 17 their width, line 19 the closest approach of each pair
  # (line 2 gives the pairs: n (n + 1) / 2 for a phase of n types), whose smallest is where
  # they start, line 18 the radius whose bin is the last (the second, of the sets, in mode d).
  if (FNR == 2) { line = $0; sub(/^[ ,]+/, "", line); split(line, item, /[ ,]+/); npdf = 0
    for (k = 1; k <= item[1]; k++) npdf += item[2 * k] * (item[2 * k] + 1) / 2 }
  if (FNR == 17) { line = $0; sub(/^[ ,]+/, "", line); split(line, item, /[ ,]+/); pdr = item[1] + 0 }
  if (FNR == 19) { line = $0; sub(/^[ ,]+/, "", line); split(line, item, /[ ,]+/)
    for (k = 1; k <= npdf; k++) if (k == 1 || item[k] + 0 < pr0) pr0 = item[k] + 0 }
  if (FNR == 18) { line = $0; sub(/^[ ,]+/, "", line); split(line, item, /[ ,]+/); prad = item[1] + 0; prad2 = item[2] + 0 }
  # rmc.log echoes them.
  if (index($0, " bin width of pdf:") == 1) ldr = $NF + 0
  if (index($0, " closest approach:") == 1) for (k = 3; k <= NF; k++) if (k == 3 || $k + 0 < lr0) lr0 = $k + 0
  if (index($0, " max. pdf radius (EXAFS, diff.)") == 1) { lrad = $(NF - 1) + 0; lrad2 = $NF + 0 }
  if (index($0, " number of scattering data sets") == 1) lnd = $NF + 0
  if (index($0, "cell of the box in ")) {
    logged = 1
    if (index($0, tag)) { found = 1; for (k = 1; k <= 9; k++) cellv[k] = $(NF - 9 + k) }
  }
  next
}
{
  n++
  t[n] = substr($0, 8, 2) + 0
  of[t[n]]++
  x[n] = substr($0, 11, 13) + 0; y[n] = substr($0, 25, 13) + 0; z[n] = substr($0, 39, 13) + 0
}
END {
  if (bad) exit 1
  if (logged && !found) { print "first-shell.awk: no line \"" tag "...\" in " ARGV[1] > "/dev/stderr"; exit 1 }
  if (!logged && mode == "r") {
    print "first-shell.awk: " ARGV[1] " is in scattering mode r, whose boxes are not in its cell: give rmc.log" > "/dev/stderr"
    exit 1
  }
  if (ta != "") for (k = 1; k <= 2; k++) {
    u = (k == 1 ? ta : tb)
    if (!(u in of)) {
      types = ""; for (w = 1; w <= 99; w++) if (w in of) types = types " " w
      print "first-shell.awk: no atom of type " u " in " ARGV[2] " (its types:" types ")" > "/dev/stderr"; exit 1
    }
  }
  if (logged) { dr = ldr; r0 = lr0; rad = (lnd > 0 && lrad2 > lrad ? lrad2 : lrad) }
  else { dr = pdr; r0 = pr0; rad = (mode == "d" && pnd > 0 && prad2 > prad ? prad2 : prad) }
  # The box: edges a, b, c along x, in the xy plane and beyond it.
  if (found) { v[6] = cellv[1]; v[7] = cellv[2]; v[8] = cellv[3]; v[12] = cellv[4]; v[13] = cellv[5]; v[14] = cellv[6]; v[9] = cellv[7]; v[10] = cellv[8]; v[11] = cellv[9] }
  a = v[6] * v[9]; b = v[7] * v[10]; c = v[8] * v[11]
  al = v[12] * pi / 180; be = v[13] * pi / 180; ga = v[14] * pi / 180
  cast = (cos(be) * cos(ga) - cos(al)) / (sin(be) * sin(ga))
  ax = a; bx = b * cos(ga); by = b * sin(ga); cx = c * cos(be); cy = -c * sin(be) * cast
  cz = a * b * c * sqrt(1 - cos(al) ^ 2 - cos(be) ^ 2 - cos(ga) ^ 2 + 2 * cos(al) * cos(be) * cos(ga)) / (a * b * sin(ga))
  if (!(a > 0 && b > 0 && c > 0 && cz > 0)) { print "first-shell.awk: no box in lines 6 to 14 of " ARGV[1] > "/dev/stderr"; exit 1 }
  for (i = 1; i <= n; i++) { f3[i] = z[i] / cz; f2[i] = (y[i] - cy * f3[i]) / by; f1[i] = (x[i] - bx * f2[i] - cx * f3[i]) / ax }
  lo2 = lo * lo; hi2 = hi * hi
  for (i = 1; i < n; i++)
    for (j = i + 1; j <= n; j++) {
      if (ta != "" && !((t[i] == ta && t[j] == tb) || (t[i] == tb && t[j] == ta))) continue
      d1 = nearest_image(f1[j] - f1[i]); d2 = nearest_image(f2[j] - f2[i]); d3 = nearest_image(f3[j] - f3[i])
      dz = cz * d3; dy = by * d2 + cy * d3; dx = ax * d1 + bx * d2 + cx * d3
      r2 = dx * dx + dy * dy + dz * dz
      if (r2 < lo2 || r2 >= hi2) continue
      m++; r[m] = sqrt(r2); s += r[m]
    }
  if (m == 0) printf "pairs 0 in %s to %s A\n", lo, hi
  else {
    mean = s / m
    for (k = 1; k <= m; k++) { e = r[k] - mean; m2 += e * e; m3 += e ^ 3; m4 += e ^ 4 }
    m2 /= m; m3 /= m; m4 /= m
    printf "pairs %d in %s to %s A: mean %.4f A, variance %.5f A^2, skewness %.2f, fourth cumulant %.2e A^4\n", \
      m, lo, hi, mean, m2, (m2 > 0 ? m3 / m2 ^ 1.5 : 0), m4 - 3 * m2 * m2
  }
  # Each pair is counted once: around an atom of one type lie pairs / N of the other, and of
  # its own type 2 pairs / N.
  cnum = (ta == "" ? 2 * m / n : ta == tb ? 2 * m / of[ta] : m / of[ta])
  if (ta == "") printf "coordination: %.3f around each of the %d atoms (2 x %d pairs / %d)\n", 2 * m / n, n, m, n
  else if (ta == tb) printf "coordination: %.3f of type %s around each of the %d atoms of type %s (2 x %d pairs / %d)\n", \
    2 * m / of[ta], ta, of[ta], ta, m, of[ta]
  else printf "coordination: %.3f of type %s around each of the %d atoms of type %s (%d pairs / %d), %.3f of type %s around each of the %d of type %s\n", \
    m / of[ta], tb, of[ta], ta, m, of[ta], m / of[tb], ta, of[tb], tb
  if (m == 0) exit
  if (dr > 0) crowding()
  # The least-squares Gaussian: the area A, mean gc and variance gv of the Gaussian nearest,
  # in the integral of the squared difference, to the distances' own distribution (a
  # spike at each): the least-squares fit to their histogram in the limit of narrow bins,
  # so no bin's start enters it. At its minimum gc is the mean of the r_i weighted by
  # e_i = exp(-(r_i - gc)^2 / (2 gv)) and gv twice their weighted variance, which the loop
  # iterates to (each pass halves the distance); A = sqrt(2) sum_i e_i.
  if (!(m2 > 0)) { print "least-squares Gaussian: no fit, every distance the same"; if (nk) shell_fit(cnum, mean, 0); exit }
  gc = mean; gv = m2
  for (it = 0; it < 1000; it++) {
    se = sx = sxx = 0
    for (k = 1; k <= m; k++) { ge = exp(-(r[k] - gc) ^ 2 / (2 * gv)); se += ge; sx += ge * r[k] }
    cn = sx / se
    for (k = 1; k <= m; k++) { ge = exp(-(r[k] - gc) ^ 2 / (2 * gv)); sxx += ge * (r[k] - cn) ^ 2 }
    vn = 2 * sxx / se
    step = (cn - gc) ^ 2 / gv + ((vn - gv) / gv) ^ 2
    gc = cn; gv = vn
    # Distances all at one value but a few: a Gaussian of no width.
    if (!(gv > 1e-12 * m2)) { print "least-squares Gaussian: no fit, the distances crowd at one value"; if (nk) shell_fit(cnum, mean, m2); exit }
    if (step < 1e-26) break
  }
  se = 0
  for (k = 1; k <= m; k++) se += exp(-(r[k] - gc) ^ 2 / (2 * gv))
  A = sqrt(2) * se
  # Its errors: the covariance H^-1 S H^-1 of the minimum, H the second derivatives of the
  # squared difference in (A, gc, gv) and S the sum over the pairs of the outer products of
  # their shares of its gradient: pairs counted with Poisson noise.
  sp = sqrt(2 * pi * gv)
  for (q = 1; q <= 3; q++) for (w = 1; w <= 3; w++) { H[q, w] = 0; S[q, w] = 0 }
  cv = 1 / (2 * sqrt(pi * gv)); cv1 = -cv / (2 * gv); cv2 = 3 * cv / (4 * gv * gv)
  for (k = 1; k <= m; k++) {
    gd = r[k] - gc; gf = exp(-gd * gd / (2 * gv)) / sp
    fc = gf * gd / gv; fv = gf * (gd * gd / (2 * gv * gv) - 1 / (2 * gv))
    fcc = gf * (gd * gd / (gv * gv) - 1 / gv); fcv = gf * gd * (gd * gd / (2 * gv ^ 3) - 3 / (2 * gv * gv))
    fvv = gf * ((gd * gd / (2 * gv * gv) - 1 / (2 * gv)) ^ 2 - gd * gd / gv ^ 3 + 1 / (2 * gv * gv))
    gg[1] = gf; gg[2] = A * fc; gg[3] = A * fv
    for (q = 1; q <= 3; q++) for (w = 1; w <= 3; w++) S[q, w] += 4 * gg[q] * gg[w]
    H[1, 2] -= 2 * fc; H[1, 3] -= 2 * fv; H[2, 2] -= 2 * A * fcc; H[2, 3] -= 2 * A * fcv; H[3, 3] -= 2 * A * fvv
  }
  H[1, 1] = 2 * cv; H[1, 3] += 2 * A * cv1; H[3, 3] += A * A * cv2
  H[2, 1] = H[1, 2]; H[3, 1] = H[1, 3]; H[3, 2] = H[2, 3]
  dd = H[1, 1] * (H[2, 2] * H[3, 3] - H[2, 3] * H[3, 2]) - H[1, 2] * (H[2, 1] * H[3, 3] - H[2, 3] * H[3, 1]) + \
       H[1, 3] * (H[2, 1] * H[3, 2] - H[2, 2] * H[3, 1])
  if (dd == 0) { print "least-squares Gaussian: no fit"; if (nk) shell_fit(cnum, gc, gv); exit }
  for (q = 1; q <= 3; q++) for (w = 1; w <= 3; w++) {
    q1 = q % 3 + 1; q2 = (q + 1) % 3 + 1; w1 = w % 3 + 1; w2 = (w + 1) % 3 + 1
    Hi[w, q] = (H[q1, w1] * H[q2, w2] - H[q1, w2] * H[q2, w1]) / dd
  }
  for (q = 2; q <= 3; q++) {
    err[q] = 0
    for (u = 1; u <= 3; u++) for (w = 1; w <= 3; w++) err[q] += Hi[q, u] * S[u, w] * Hi[w, q]
  }
  printf "least-squares Gaussian: mean %.4f +/- %.4f A, variance %.6f +/- %.6f A^2, area %.0f (the pairs under it)\n", \
    gc, sqrt(err[2]), gv, sqrt(err[3]), A
  if (nk) shell_fit(cnum, gc, gv)
  # The Gaussian of fewer distances is too uncertain to set them against.
  if (m < 100) exit
  if (!shape(sqrt(gv + sqrt(err[3])))) if (!fit_test()) sub_shells(m2)
  cut_short()
}

# Whether the pairs within 3 sigma of the Gaussian (and within the range) follow it: their
# histogram against the Gaussian in the bins of rmc.pdf, the width the data see the box by
# (so pairs crowding within a bin, crowding()'s finding, are not counted here), joined
# into as few as the pairs can fill: at most 2 n^0.4 bins for n pairs (Mann and Wald's
# rule: 21 for 400, 37 for 1,500), a bin where the Gaussian puts fewer than 5 joined to the
# next. A second peak within 3 sigma widens the Gaussian, which then runs below the pairs
# at the peaks and above them between, where bins of half its sigma may show no dip; so
# does a peak sharper than its wings. Said where both hold: the chi-square lies above
# what one Gaussian gives but once in 740 (three standard deviations; its quantile by
# Wilson and Hilferty), and the pairs above the Gaussian exceed what Poisson noise puts
# above it, sum sqrt(E / 2 pi) over the bins, by more than 2 % of the pairs, as in shape().
function fit_test(   s, wa, wb, nin, kmax, bw, j0, j1, j, q, k, a, b, eb, ob, rb, e, o, sr, x2, df, lim, top, at, up, noise) {
  if (!(dr > 0)) return 0
  s = sqrt(gv)
  wa = (lo + 0 > gc - 3 * s ? lo + 0 : gc - 3 * s); wb = (hi + 0 < gc + 3 * s ? hi + 0 : gc + 3 * s)
  for (j = 1; j <= m; j++) if (r[j] >= wa && r[j] < wb) nin++
  kmax = int(2 * nin ^ 0.4)
  if (kmax < 5) return 0
  # The bins of rmc.pdf over the window, bw of them at a time from r0.
  bw = 1; while ((wb - wa) / (bw * dr) > kmax) bw++
  j0 = floor_((wa - r0) / (bw * dr)); j1 = floor_((wb - r0) / (bw * dr))
  for (j = j0; j <= j1; j++) {
    a = r0 + j * bw * dr; b = a + bw * dr
    if (a < wa) a = wa
    if (b > wb) b = wb
    eb[j] = (b > a ? A * (phi((b - gc) / s) - phi((a - gc) / s)) : 0)
  }
  for (q = 1; q <= m; q++) if (r[q] >= wa && r[q] < wb) {
    j = floor_((r[q] - r0) / (bw * dr)); if (j > j1) j = j1; if (j < j0) j = j0
    ob[j]++; rb[j] += r[q]
  }
  # Left to right, a bin joins the next while the Gaussian puts fewer than 5 in them; what
  # is left at the end joins the last.
  k = 0
  for (j = j0; j <= j1; j++) {
    e[k] += eb[j]; o[k] += ob[j]; sr[k] += rb[j]
    if (e[k] >= 5) k++
  }
  if (k > 0 && e[k] + 0 < 5) { e[k - 1] += e[k]; o[k - 1] += o[k]; sr[k - 1] += sr[k] } else k++
  if (k < 5) return 0
  for (q = 0; q < k; q++) {
    x2 += (o[q] - e[q]) ^ 2 / e[q]
    noise += sqrt(e[q] / (2 * pi))
    if (o[q] > e[q]) up += o[q] - e[q]
    if (q == 0 || o[q] - e[q] > top) { top = o[q] - e[q]; at = q }
  }
  df = k - 1
  lim = df * (1 - 2 / (9 * df) + 3 * sqrt(2 / (9 * df))) ^ 3
  if (x2 <= lim || up - noise <= 0.02 * nin) return 0
  printf "not one Gaussian: the pairs within 3 sigma of the Gaussian do not follow it, chi-square %.1f in %d bins of %.3f A (one Gaussian stays below %.1f), %.1f %% of them above it beyond its noise, most at %.3f A: a second peak, a shoulder or a peak sharper than its wings (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
    x2, k, bw * dr, lim, 100 * (up - noise) / nin, sr[at] / o[at]
  return 1
}

# Whether the range holds two sub-shells: two Gaussians against one by their likelihood
# ratio, 2 ln(L2 / L1), L1 that of the range's mean and moment, L2 that of the two found by
# EM (expectation maximisation) from the halves below and above the mean, the pairs taken
# in bins of a 25th of the moment's sigma (each at its centre; the likelihoods then at the
# pairs themselves), each variance at least a bin's width squared. Said where the ratio
# exceeds 12, each holds a fifth of the pairs or more and their means lie 1.4 or more of
# the wider one's sigma apart. Two equal sub-shells 2 sigma apart give 8 to 53 at 1,536
# pairs, above 12 in 39 of 40 draws; one Gaussian of 100 to 3,000 pairs goes above it in
# 3 of 1,000 draws; a tail or a skewed peak splits into two of unequal share or with
# their means close together. Two equal sub-shells have no dip between them closer than
# 2 sigma apart, where the least-squares Gaussian spans both.
function sub_shells(mv,   s, w, k, j, nb, lo_, at, cnt, xb, h, p, m1, m2, v1, v2, n1, n2, s0, s1, s2, t0, t1, t2, f1, f2, g, it, d, l1, l2, lr, sep, wide, nm1, nm2) {
  s = sqrt(mv); w = s / 25; lo_ = r[1]
  for (k = 2; k <= m; k++) if (r[k] < lo_) lo_ = r[k]
  for (k = 1; k <= m; k++) { j = int((r[k] - lo_) / w); if (!(j in at)) { at[j] = ++nb; xb[nb] = lo_ + (j + 0.5) * w }; cnt[at[j]]++ }
  for (k = 1; k <= m; k++) if (r[k] < mean) { n1++; s1 += r[k]; s2 += r[k] * r[k] } else { n2++; t1 += r[k]; t2 += r[k] * r[k] }
  if (n1 < 2 || n2 < 2) return 0
  m1 = s1 / n1; m2 = t1 / n2; v1 = s2 / n1 - m1 * m1; v2 = t2 / n2 - m2 * m2; p = n1 / m
  if (v1 < w * w) v1 = w * w
  if (v2 < w * w) v2 = w * w
  for (it = 0; it < 500; it++) {
    s0 = s1 = s2 = t0 = t1 = t2 = 0
    for (j = 1; j <= nb; j++) {
      f1 = p * exp(-(xb[j] - m1) ^ 2 / (2 * v1)) / sqrt(v1); f2 = (1 - p) * exp(-(xb[j] - m2) ^ 2 / (2 * v2)) / sqrt(v2)
      if (!(f1 + f2 > 0)) continue
      g = cnt[j] * f1 / (f1 + f2); h = cnt[j] - g
      s0 += g; s1 += g * xb[j]; s2 += g * xb[j] * xb[j]; t0 += h; t1 += h * xb[j]; t2 += h * xb[j] * xb[j]
    }
    if (s0 < 1 || t0 < 1) return 0
    nm1 = s1 / s0; nm2 = t1 / t0; d = (nm1 > m1 ? nm1 - m1 : m1 - nm1) + (nm2 > m2 ? nm2 - m2 : m2 - nm2)
    m1 = nm1; m2 = nm2; v1 = s2 / s0 - m1 * m1; v2 = t2 / t0 - m2 * m2; p = s0 / m
    if (v1 < w * w) v1 = w * w
    if (v2 < w * w) v2 = w * w
    if (d < 1e-7 * s) break
  }
  l1 = -m / 2 * (log(2 * pi * mv) + 1)
  for (k = 1; k <= m; k++) {
    f1 = p * exp(-(r[k] - m1) ^ 2 / (2 * v1)) / sqrt(2 * pi * v1); f2 = (1 - p) * exp(-(r[k] - m2) ^ 2 / (2 * v2)) / sqrt(2 * pi * v2)
    l2 += log(f1 + f2 > 0 ? f1 + f2 : 1e-300)
  }
  lr = 2 * (l2 - l1); wide = sqrt(v1 > v2 ? v1 : v2); sep = (m2 > m1 ? m2 - m1 : m1 - m2) / wide
  if (!(lr > 12 && p >= 0.2 && p <= 0.8 && sep >= 1.4)) return 0
  printf "not one Gaussian: two sub-shells, %.0f pairs at %.3f A and %.0f at %.3f A (sigma %.3f and %.3f A, %.1f of the wider one's apart), likelihood ratio %.1f against one Gaussian (one stays below 12): the Gaussian spans both (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
    p * m, m1, (1 - p) * m, m2, sqrt(v1), sqrt(v2), sep, lr
  return 1
}

# Where the range ends inside 3 sigma of the Gaussian on either side: the shell runs on
# beyond it, and the moments and the shape tests see only a part of it.
function cut_short(   s) {
  s = sqrt(gv)
  if (lo + 0 > gc - 3 * s)
    printf "cut short: lo, %s A, lies %.1f sigma below the Gaussian's mean, inside its 3 sigma (%.3f A): the range leaves out the shell's lower side (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
      lo, (gc - lo) / s, gc - 3 * s
  if (hi + 0 < gc + 3 * s)
    printf "cut short: hi, %s A, lies %.1f sigma above the Gaussian's mean, inside its 3 sigma (%.3f A): the range leaves out the shell's upper side (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
      hi, (hi - gc) / s, gc + 3 * s
}

# Whether the pairs of the range are one Gaussian, each test against the least-squares
# Gaussian (area A, mean gc) in bins of half its sigma. What a Gaussian puts in a range is
# taken with its variance one printed error wider (su its sigma then), so that a Gaussian
# of few distances, itself uncertain, does not make its sample's tails look long. A count
# must stand out by more than three times its Poisson spread (at least 1), as in
# crowding(); where it counts pairs the Gaussian leaves out, by that much more than 2 %
# of the range's pairs, the share by which PLOVEN's end-of-run report warns that a
# coordination moved.
# - A second peak: a bin higher than the one before it and not lower than the one after,
#   above the lowest bin between it and the highest bin.
# - A pile at the shortest distance: the bin from the shortest pair up holding more than
#   the Gaussian puts there, or more than the bin after it (a shell's lower side rises).
#   Pairs gather so at a closest approach (line 19 of rmc.par) that stops them.
# - A tail: more pairs beyond three sigma of the Gaussian than it puts there.
function shape(su,   s, w, k, j, jmin, jmax, cnt, p, q, v, best, z, peak, low, rmin, c0, c1, e0, nt, et, said) {
  s = sqrt(gv); w = s / 2
  for (k = 1; k <= m; k++) {
    j = floor_((r[k] - gc) / w + 0.5); cnt[j]++
    if (k == 1 || j < jmin) jmin = j
    if (k == 1 || j > jmax) jmax = j
    if (k == 1 || r[k] < rmin) rmin = r[k]
  }
  p = jmin
  for (j = jmin; j <= jmax; j++) if (cnt[j] + 0 > cnt[p] + 0) p = j
  best = 0
  for (q = jmin + 1; q <= jmax; q++) {
    if (q == p || !(cnt[q] + 0 > cnt[q - 1] + 0 && cnt[q] + 0 >= cnt[q + 1] + 0)) continue
    v = cnt[q] + 0
    for (j = (q < p ? q : p) + 1; j < (q < p ? p : q); j++) if (cnt[j] + 0 < v) v = cnt[j] + 0
    z = (cnt[q] - v) / sqrt(cnt[q] + v)
    if (z > 3 && z > best) { best = z; peak = q; low = v }
  }
  if (best > 0)
    printf "not one Gaussian: a second peak at %.3f A, %d pairs in its bin of %.4f A against %d in the lowest bin between it and the highest, at %.3f A: the Gaussian is that of one part (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
      gc + peak * w, cnt[peak], w, low, gc + p * w
  said = best > 0
  c0 = c1 = 0
  for (k = 1; k <= m; k++) if (r[k] < rmin + w) c0++; else if (r[k] < rmin + 2 * w) c1++
  e0 = A * (phi((rmin + w - gc) / su) - phi((rmin - gc) / su))
  if (c0 - e0 > 0.02 * m + 3 * sqrt(e0 > 1 ? e0 : 1) || c0 - c1 > 3 * sqrt(c0 + c1))
    printf "not one Gaussian: %d pairs from the shortest distance, %.3f A, to %.3f A, where the Gaussian puts %.1f and the next bin holds %d: pairs piled at a closest approach, or lo cuts into the shell (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
      c0, rmin, rmin + w, e0, c1
  nt = 0
  for (k = 1; k <= m; k++) if (r[k] - gc >= 3 * su || gc - r[k] >= 3 * su) nt++
  et = (lo < gc - 3 * su ? A * (phi(-3) - phi((lo - gc) / su)) : 0) + (hi > gc + 3 * su ? A * (phi((hi - gc) / su) - phi(3)) : 0)
  if (nt - et > 0.02 * m + 3 * sqrt(et > 1 ? et : 1))
    printf "not one Gaussian: %d pairs (%.1f %% of the range) lie beyond 3 sigma of the Gaussian, where it puts %.1f: a tail it leaves out (docs/exafs-variance.md, \"A range that is not one Gaussian\")\n", \
      nt, 100 * nt / m, et
  return said
}

# The normal distribution function, from the complementary error function of Numerical
# Recipes (erfcc, fractional error below 1.2e-7).
function phi(x,   z, t, e) {
  z = (x < 0 ? -x : x) / sqrt(2); t = 1 / (1 + 0.5 * z)
  e = t * exp(-z * z - 1.26551223 + t * (1.00002368 + t * (0.37409196 + t * (0.09678418 + t * (-0.18628806 + \
      t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))))
  return x >= 0 ? 1 - e / 2 : e / 2
}

function floor_(x,   i) { i = int(x); return i > x ? i - 1 : i }

# A difference of two box positions taken to its nearest image: less its nearest whole
# number, halves away from zero, formed as rmc/input/periodic.h forms it in 8 bytes (the
# half less one unit in the last place added with the sign, the sum truncated), so the
# double just below 1/2 stays. An exception to that header's deciding the rule alone: awk
# cannot include it, so the script keeps this copy, which must follow it.
function nearest_image(d) { return d - int(d + (d < 0 ? -0.49999999999999994 : 0.49999999999999994)) }

# Where within its bin of rmc.pdf each pair lies: the share in the lower and in the upper
# quarter of a bin, a quarter each for pairs spread evenly, as a smooth peak spreads them
# over its bins. The model sees a pair only by its bin, so nothing holds it within one:
# where the data hold the bins' counts too firmly the pairs crowd to one side, each
# distance off by up to dr / 4. Warned of when one quarter holds 1.5 times the pairs of
# the other (a mild lean of 1.1 to 1.3 comes with every fit) and the difference of the
# two counts exceeds 3 times its spread for pairs placed evenly, sqrt(their sum): each of
# them then lies in the upper quarter with probability 1/2, so a shell of few pairs is
# not warned of for its noise.
function crowding(   k, f, nb, top, nin, nl, nu, hq, lq) {
  # The bins PLOVEN makes, counted as it counts them, in single precision.
  nb = int(f32(f32(f32(rad) - f32(r0)) * f32(1 / f32(dr)))) + 1; top = r0 + nb * dr
  for (k = 1; k <= m; k++) {
    if (r[k] < r0 || r[k] >= top) continue
    nin++; f = (r[k] - r0) / dr; f -= int(f)
    if (f < 0.25) nl++; else if (f >= 0.75) nu++
  }
  if (nin == 0) { printf "no pair of the shell lies in the bins of rmc.pdf, %s to %.4g A: the data see none of them\n", r0, top; return }
  printf "within their %s A bins from %s A: lower quarter %.3f, upper quarter %.3f of the pairs (%.3f each when even)", \
    dr, r0, nl / nin, nu / nin, 0.25
  if (nin < m) printf "; %d pairs lie beyond the bins (%.4g A)", m - nin, top
  printf "\n"
  hq = (nu > nl ? nu : nl); lq = (nu > nl ? nl : nu)
  if (hq - lq > 3 * sqrt(nl + nu) && hq >= 1.5 * lq)
    printf "crowd: the pairs crowd to the %s side of their bins, %d against %d in the other quarter: the data hold them by their bins alone (docs/exafs-error-mode.md, \"The rule\")\n", \
      (nu > nl ? "upper" : "lower"), hq, lq
}

# x rounded to the nearest single-precision number (24 bits of mantissa).
function f32(x,   e, u) {
  if (x == 0) return 0
  e = int(log(x < 0 ? -x : x) / log(2)) - 24
  u = 2 ^ e
  while ((x < 0 ? -x : x) >= 2 ^ 24 * u) u *= 2
  while ((x < 0 ? -x : x) < 2 ^ 23 * u) u /= 2
  return int(x / u + (x < 0 ? -0.5 : 0.5)) * u
}

function fail(why) { print "first-shell.awk: " why > "/dev/stderr"; bad = 1; exit 1 }

# A number as the suite's files write one: digits with a decimal point, an E or D exponent.
function number(s) { return s ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?$/ }
function value(s) { gsub(/[dD]/, "e", s); return s + 0 }
# Neither beyond the real's range nor below it (a number that reads as 0 but is none).
function in_range(x, s) { sub(/[eEdD].*/, "", s); return x > -1e308 && x < 1e308 && (x != 0 || s !~ /[1-9]/) }

# The shell fit's k grid, points from kmin to kmax at most 0.02 1/A apart (the examples'
# data lie 0.022 apart), and the path's amplitude |f| q, phase 2 delta_c + phi (each row
# taken to within pi of the one before, as PLOVEN aligns them) and 1 / lambda at each,
# linear in k between the rows of the FEFF file's k table: the lines after the one whose
# columns 5 to 9 read "k   r", seven numbers each (k rising). Without a file the
# amplitude is 1, the phase 0 and no mean free path damps.
function read_path(   line, nr, n, f, j, c, x, fk, fa, fp, fl, kk, i) {
  nk = int((kmax - kmin) / 0.02 + 0.999999); if (nk < 1) nk = 1
  for (j = 0; j <= nk; j++) { gk[j] = kmin + (kmax - kmin) * j / nk; gamp[j] = 1; gph[j] = 0; gl[j] = 0 }
  if (feff == "") return
  nr = 0; n = 0; table = 0
  while ((c = (getline line < feff)) > 0) {
    nr++
    if (!table) { table = substr(line, 5, 5) == "k   r"; continue }
    sub(/\r$/, "", line)
    if (line ~ /^[ \t]*$/) continue
    if (match(line, /[0-9],[0-9]/)) fail(feff ", line " nr ": \"" substr(line, RSTART, 3) "\": a decimal comma")
    sub(/^[ \t,]+/, "", line); split(line, f, /[ \t,]+/)
    for (i = 1; i <= 7; i++) {
      if (!(i in f) || f[i] == "") fail(feff ", line " nr ": " (i - 1) " numbers where the k table has 7")
      if (!number(f[i])) fail(feff ", line " nr ": \"" f[i] "\" is no number")
      x = value(f[i]); if (!in_range(x, f[i])) fail(feff ", line " nr ": \"" f[i] "\" is out of range")
    }
    n++; fk[n] = value(f[1]); fa[n] = value(f[3]) * value(f[5]); fp[n] = value(f[2]) + value(f[4]); fl[n] = value(f[6])
    if (n > 1 && !(fk[n] > fk[n - 1])) fail(feff ", line " nr ": k " f[1] " does not rise above the row before")
    if (!(fl[n] > 0)) fail(feff ", line " nr ": the mean free path " f[6] " A is not positive")
    if (n > 1) { while (fp[n] - fp[n - 1] > pi) fp[n] -= 2 * pi; while (fp[n] - fp[n - 1] < -pi) fp[n] += 2 * pi }
    delete f
  }
  close(feff)
  if (c < 0) fail("cannot read the FEFF path file " feff)
  if (!table) fail(feff ": no k table (no line with \"k   r\" in its columns 5 to 9)")
  if (n < 2) fail(feff ": " n " rows in its k table, 2 or more wanted")
  if (kmin + 0 < fk[1] || kmax + 0 > fk[n])
    fail("the k range " kmin " to " kmax " 1/A lies beyond the k table of " feff ", " fk[1] " to " fk[n] " 1/A")
  i = 1
  for (j = 0; j <= nk; j++) {
    kk = gk[j]; while (i < n - 1 && fk[i + 1] < kk) i++
    x = (kk - fk[i]) / (fk[i + 1] - fk[i])
    gamp[j] = fa[i] + x * (fa[i + 1] - fa[i]); gph[j] = fp[i] + x * (fp[i + 1] - fp[i])
    gl[j] = 1 / (fl[i] + x * (fl[i + 1] - fl[i]))
  }
}

# The single Gaussian shell nearest the EXAFS of the shell's own pairs: N held at the
# pairs, R and s2 fitted by Levenberg-Marquardt from (r0, v0), the least squares of
#   k^kw [ 1/m sum_i a(k) / (k r_i^2) exp(-2 r_i / lambda) sin(2 k r_i + phase)
#          - a(k) / (k R^2) exp(-2 R / lambda) exp(-2 k^2 s2) sin(2 k R + phase) ]
# over the grid's points, all weighted alike as a fit of unit errors weighs them, S0^2
# left out on both sides: it cancels with N held. With N free N and s2 trade, and a wide
# part of the shell would lower N in place of raising s2.
function shell_fit(cnum, r0, v0,   j, q, k, e, t, w, rr, ss, lam, it, now, trial, a11, a12, a22, b1, b2, g, dr_, dv, det, took, cr, cv) {
  for (j = 0; j <= nk; j++) {
    k = gk[j]; t = 0
    for (q = 1; q <= m; q++) t += exp(-2 * r[q] * gl[j]) * sin(2 * k * r[q] + gph[j]) / (r[q] * r[q])
    w = (kw == 0 ? 1 : k ^ kw)
    sfw[j] = w * gamp[j] / k; sft[j] = sfw[j] * t / m
  }
  rr = r0; ss = v0; lam = 1e-3; now = sf_sum(rr, ss)
  for (it = 0; it < 500; it++) {
    a11 = a12 = a22 = b1 = b2 = 0
    for (j = 0; j <= nk; j++) {
      k = gk[j]; e = sfw[j] * exp(-2 * rr * gl[j] - 2 * k * k * ss) / (rr * rr)
      g = e * sin(2 * k * rr + gph[j])
      cr = g * (-2 * gl[j] - 2 / rr) + 2 * k * e * cos(2 * k * rr + gph[j]); cv = -2 * k * k * g
      t = sft[j] - g
      a11 += cr * cr; a12 += cr * cv; a22 += cv * cv; b1 += cr * t; b2 += cv * t
    }
    took = 0
    while (!took && lam < 1e12) {
      det = a11 * (1 + lam) * a22 * (1 + lam) - a12 * a12
      if (det > 0) {
        dr_ = (b1 * a22 * (1 + lam) - b2 * a12) / det; dv = (a11 * (1 + lam) * b2 - a12 * b1) / det
        trial = (rr + dr_ > 0 ? sf_sum(rr + dr_, ss + dv) : now + 1)
      } else trial = now + 1
      if (trial <= now) { took = 1; rr += dr_; ss += dv; now = trial; lam /= 10 } else lam *= 10
    }
    if (!took || (dr_ < 0 ? -dr_ : dr_) < 1e-9 && (dv < 0 ? -dv : dv) < 1e-12) break
  }
  # mawk takes NaN as equal to anything: finite by its bounds.
  if (!(now >= 0 && now < 1e308 && rr > 0 && ss > -1e308 && ss < 1e308)) { printf "shell fit: no fit (k %s to %s, k^%s)\n", kmin, kmax, kw; return }
  printf "shell fit: N %.3f R %.4f A s2 %.6f A^2 (k %s to %s, k^%s)\n", cnum, rr, ss, kmin, kmax, kw
}

function sf_sum(rr, ss,   j, k, d, s) {
  for (j = 0; j <= nk; j++) {
    k = gk[j]; d = sft[j] - sfw[j] * exp(-2 * rr * gl[j] - 2 * k * k * ss) / (rr * rr) * sin(2 * k * rr + gph[j])
    s += d * d
  }
  return s
}
