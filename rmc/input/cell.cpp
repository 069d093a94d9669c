/*
 * Runs the cell geometry twice from the same edges and angles, with the box's cell counts and with
 * counts of 1.
 */
#include "rmc/input/cell.h"

namespace rmc {

// The members are stored first because both shapes point into them, and each metric is built from
// the matrix made before it.
void Cell::set(const CellEdges& e, int na, int nb, int nc) {
  e_ = e;
  na_ = na;
  nb_ = nb;
  nc_ = nc;
  const int one = 1;
  const CellShape box{&e_.a, &e_.b, &e_.c, &na_, &nb_, &nc_, &e_.alpha, &e_.beta, &e_.gamma};
  const CellShape unit{&e_.a, &e_.b, &e_.c, &one, &one, &one, &e_.alpha, &e_.beta, &e_.gamma};
  make_cell_matrix(1, box, &volume_, hmat_);
  make_inverse_cell_matrix(1, box, &volume_, hinv_);
  make_metric(1, hmat_, gmet_);
  make_cell_matrix(1, unit, &volume1_, hmat1_);
  make_metric(1, hmat1_, gmet1_);
}

}  // namespace rmc
