/*
 * Keeps each phase's cell, atom columns and search grid in step, and the boxes wide enough for the
 * radius held. New cells are tested as copies before they are stored, so a RadiusBeyondBox thrown
 * here leaves the model as it was. Raising the held radius tightens the test for cells set later.
 */
#include "rmc/run/structure_model.h"

#include <cmath>

#include "common/freefmt.h"

namespace rmc {

void Phase::allocate(int matom) {
  const auto n = static_cast<std::size_t>(matom > 0 ? matom : 0);
  for (auto* c : {&typ_, &lsite_}) c->assign(n, 0);
  for (auto* c : {&x_, &y_, &z_, &tmove_, &rms_}) c->assign(n, 0.0f);
}

void Phase::build_grid(float cutoff) {
  cutoff_ = cutoff;
  // With the cutoff and this flag kept, regenerate and set_cell can rebuild the grid themselves.
  gridded_ = true;
  grid_.build(cell_.gmet().data(), cutoff, natom_, x_.data(), y_.data(), z_.data());
}

std::string RadiusBeyondBox::message(const std::string& head) const {
  return (common::FreeLine() << head + "maximum radius of pdf:" << radius
                             << " is larger than 0.5*width of box " + std::to_string(phase + 1) + ":" << half)
      .str()
      .substr(1);
}

void StructureModel::allocate(int mphas, int matom) {
  size_phases(mphas);
  matom_ = matom;
  for (Phase& ph : phases_) ph.allocate(matom);
}

RadiusBeyondBox StructureModel::narrowest(const std::vector<const Cell*>& cells) const {
  // The list must not be empty, as its first cell is the starting candidate. On a tie the earlier
  // phase stays: widths 30, 24, 24 give phase 1.
  std::size_t narrow = 0;
  for (std::size_t p = 1; p < cells.size(); ++p)
    if (cells[p]->width() < cells[narrow]->width()) narrow = p;
  return {radius_, static_cast<int>(narrow), cells[narrow]->half_width()};
}

void StructureModel::set_cell(int p, const CellEdges& e, int na, int nb, int nc) {
  Cell cell;
  cell.set(e, na, nb, nc);
  // A list of one cell yields index 0, so the exception is built again with the real phase p.
  if (const RadiusBeyondBox w = narrowest({&cell}); radius_ > w.half) throw RadiusBeyondBox{radius_, p, w.half};
  phase(p).set_cell(cell);
}

std::vector<Cell> StructureModel::checked_cells(const std::vector<CellEdges>& edges) const {
  std::vector<Cell> cells;
  std::vector<const Cell*> all;
  for (int p = 0; p < nphas(); ++p) {
    cells.push_back(phase(p).cell_);
    cells.back().set(edges[static_cast<std::size_t>(p)]);
  }
  // Pointers are taken only once the vector is full, because push_back may move its elements.
  for (const Cell& c : cells) all.push_back(&c);
  if (const RadiusBeyondBox w = narrowest(all); radius_ > w.half) throw w;
  return cells;
}

RadiusBeyondBox StructureModel::hold_radius(float radius) {
  std::vector<const Cell*> all;
  for (const Phase& ph : phases_) all.push_back(&ph.cell_);
  RadiusBeyondBox w = narrowest(all);
  w.radius = radius;
  if (radius > w.half) throw w;
  // The held radius never shrinks: after 12, a call with 8 leaves 12 in force.
  if (radius > radius_) radius_ = radius;
  return w;
}

BoxGrid StructureModel::box_grid(int p) const {
  const Phase& ph = phase(p);
  return {p, matom_, ph.natom_, ph.cell_.na(), ph.cell_.nb(), ph.cell_.nc(), ph.nu};
}

void StructureModel::centres_of_gravity() {
  for (Phase& ph : phases_)
    centre_of_gravity(ph.natom_, ph.x_.data(), ph.y_.data(), ph.z_.data(), ph.cogx, ph.cogy, ph.cogz);
}

float StructureModel::cog_sum() {
  centres_of_gravity();
  float s = 0.0f;
  for (const Phase& ph : phases_) s += std::sqrt(ph.cogx * ph.cogx + ph.cogy * ph.cogy + ph.cogz * ph.cogz);
  return s;
}

StructureModel::Tables StructureModel::tables() const {
  Tables t;
  for (const Phase& ph : phases_) {
    t.natom.push_back(ph.natom_);
    t.rho.push_back(ph.rho);
    t.xfrac.push_back(ph.xfrac);
    // This points into the phase's own column, so the tables must not outlive it or a
    // reallocation.
    t.typ.push_back(ph.typ_.data());
  }
  return t;
}

}  // namespace rmc
