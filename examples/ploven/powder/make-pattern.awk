# A measured-like X-ray powder pattern of rock salt (NaCl) for a Cu tube, in 2-theta and
# counts, computed here and not by PLOVEN: reflections of the face-centred cubic cell from
# the closed rock-salt structure factor, every (h,k,l) of a spacing counted (multiplicity),
# the Debye-Waller factor exp(-8 pi^2 U s^2) of each ion, the Lorentz-polarisation factor
# (1 + cos^2 2theta) / (sin^2 theta cos theta), the K-alpha-1 and K-alpha-2 lines (2 : 1),
# a pseudo-Voigt profile (Thompson, Cox and Hastings) whose Gaussian width is the
# instrument's (Caglioti) and whose Lorentzian width is a crystallite size (Scherrer), a
# smooth background, a zero shift, and counting noise.
#
#   awk -f make-pattern.awk > nacl.xy
#   awk -v step=0.01 -v time=0.25 -f make-pattern.awk > nacl-fine.xy
#
# step is the step in 2-theta (degrees, 0.04 unless given) and time the counting time of
# a step relative to nacl.xy's (1 unless given): the fine scan takes as long as nacl.xy.
# seed (1 to 2147483646, nacl.xy's unless given) draws another noise.
#
# The random numbers are the minimal standard generator (16807, 2^31 - 1) in exact
# integer arithmetic, so every awk writes the same file.
function asin(x) { return atan2(x, sqrt(1 - x * x)) }
function ff(el, s2) {
  # Cromer-Mann coefficients (International Tables vol. C, Table 6.1.1.4) of neutral Na
  # and Cl, s2 = (sin theta / lambda)^2.
  if (el == "Na")
    return 4.7626 * exp(-3.285 * s2) + 3.1736 * exp(-8.8422 * s2) + 1.2674 * exp(-0.3136 * s2) + \
           1.1128 * exp(-129.424 * s2) + 0.676
  return 11.4604 * exp(-0.0104 * s2) + 7.1964 * exp(-1.1662 * s2) + 6.2556 * exp(-18.5194 * s2) + \
         1.6455 * exp(-47.7784 * s2) - 9.5574
}
function uniform() { seed = (16807 * seed) % 2147483647; return seed / 2147483647 }
function gauss(  u1, u2) {
  u1 = uniform(); u2 = uniform()
  return sqrt(-2 * log(u1)) * cos(2 * pi * u2)
}
BEGIN {
  pi = atan2(0, -1); ln2x4 = 4 * log(2); deg = 180 / pi
  a = 5.6402                      # cell edge, A
  uNa = 0.0200; uCl = 0.0150      # mean-square displacement along one axis, A^2
  lam[1] = 1.5405929; lam[2] = 1.5444274; weight[1] = 1; weight[2] = 0.5
  zero = 0.035                    # every peak this much higher, degrees 2-theta
  U = 0.006; V = -0.003; W = 0.006  # instrument, square degrees
  size = 1500                     # crystallite size, A
  scale = 0.004                   # counts per unit of m |F|^2 Lp
  tmin = 20; tmax = 100
  if (step == "") step = 0.04
  if (time == "") time = 1
  if (seed == "") seed = 20240611
  # Reflections: every (h,k,l) up to the largest angle, grouped by h^2 + k^2 + l^2.
  hmax = int(2 * a / lam[2]) + 1
  for (h = -hmax; h <= hmax; h++) for (k = -hmax; k <= hmax; k++) for (l = -hmax; l <= hmax; l++) {
    n = h * h + k * k + l * l
    if (n == 0 || (h % 2 + 2) % 2 != (k % 2 + 2) % 2 || (k % 2 + 2) % 2 != (l % 2 + 2) % 2) continue
    if (lam[2] * sqrt(n) / (2 * a) >= sin((tmax + 2) / 2 / deg)) continue
    mult[n]++
  }
  nref = 0
  for (n in mult) {
    d = a / sqrt(n); s2 = 1 / (4 * d * d)
    fna = ff("Na", s2) * exp(-8 * pi * pi * uNa * s2)
    fcl = ff("Cl", s2) * exp(-8 * pi * pi * uCl * s2)
    # Rock salt: all even 4 (f_Na + f_Cl), all odd 4 (f_Na - f_Cl).
    f = 4 * (n % 2 == 0 ? fna + fcl : fna - fcl)
    for (j = 1; j <= 2; j++) {
      th = asin(lam[j] / (2 * d))
      lp = (1 + cos(2 * th) ^ 2) / (sin(th) ^ 2 * cos(th))
      nref++
      pos[nref] = 2 * th * deg + zero
      inten[nref] = weight[j] * scale * mult[n] * f * f * lp
      if (debug && j == 1) printf "%d %.3f %d %.1f\n", n, pos[nref], mult[n], inten[nref] > "/dev/stderr"
      # Widths: Gaussian from the instrument, Lorentzian from the size (Scherrer, K = 0.9).
      hg = sqrt(U * (sin(th) / cos(th)) ^ 2 + V * sin(th) / cos(th) + W)
      hl = 0.9 * lam[j] / (size * cos(th)) * deg
      hh = (hg ^ 5 + 2.69269 * hg ^ 4 * hl + 2.42843 * hg ^ 3 * hl ^ 2 + 4.47163 * hg ^ 2 * hl ^ 3 + \
            0.07842 * hg * hl ^ 4 + hl ^ 5) ^ 0.2
      r = hl / hh
      fwhm[nref] = hh
      eta[nref] = 1.36603 * r - 0.47719 * r * r + 0.11116 * r * r * r
    }
  }
  print "# NaCl, Cu K-alpha, made by make-pattern.awk (not measured)"
  print "# 2theta(deg) counts"
  npts = int((tmax - tmin) / step + 0.5) + 1
  for (i = 0; i < npts; i++) {
    t = tmin + i * step
    y = 60 + 4000 / t + 40 * exp(-((t - 24) / 7) ^ 2)
    for (j = 1; j <= nref; j++) {
      x = t - pos[j]; hh = fwhm[j]
      y += inten[j] * ((1 - eta[j]) * sqrt(ln2x4 / pi) / hh * exp(-ln2x4 * x * x / (hh * hh)) + \
                       eta[j] * 2 / (pi * hh) / (1 + 4 * x * x / (hh * hh)))
    }
    y *= time
    c = int(y + sqrt(y) * gauss() + 0.5)
    printf "%.2f %d\n", t, c < 0 ? 0 : c
  }
}
