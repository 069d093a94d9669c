# A starting box of its own for each seed: the sites of a unit cell (rmc.ucc.N, type x y z)
# repeated over n x n x n cubic cells of edge a (A), each coordinate blurred by a Gaussian
# of variance var (A^2), written as rmc.coo.N rows for input mode r. The random numbers
# are the minimal standard generator (16807 and 2^31 - 1) from seed * 7919 + 1.
#
#   awk -v n=4 -v a=3.615 -v seed=1 -v var=0.003 -f blur.awk rmc.ucc.1 > rmc.coo.1
BEGIN { pi = atan2(0, -1); seed = seed * 7919 + 1 }
{ ty[++ns] = $1; sx[ns] = $2; sy[ns] = $3; sz[ns] = $4 }
END {
  for (i = 0; i < n; i++) for (j = 0; j < n; j++) for (l = 0; l < n; l++) for (m = 1; m <= ns; m++) {
    p[0] = (i + sx[m]) * a; p[1] = (j + sy[m]) * a; p[2] = (l + sz[m]) * a
    for (c = 0; c < 3; c++) {
      seed = (16807 * seed) % 2147483647; u1 = seed / 2147483647
      seed = (16807 * seed) % 2147483647; u2 = seed / 2147483647
      p[c] += sqrt(var) * sqrt(-2 * log(u1)) * cos(2 * pi * u2)
    }
    printf "%6d %2d %13.6f %13.6f %13.6f %13.6f %13.6f\n", ++k, ty[m], p[0], p[1], p[2], 0, 1
  }
}
