// The Rietveld mode of a run: boxes generated from the cells of "rie.par", the P1
// Rietveld model of the diffraction sets, its refinement inside the cycles with the
// coupling of the refined cell back into the box, and the results of the refinement.
#pragma once
#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// Site counts of every phase from rie.par; returns the largest (-1 without phases).
int size_rietveld_sites(const RunParameters& par, StructureModel& structure, RunIO& io);

// Reads rie.par after rmc.par: settings, parameter vector, set-up vector and the cells
// and sites of every phase (which replace those of rmc.par).
void read_rietveld(Run& run, RunIO& io);

// At the data assembly: every diffraction set within the points of the Rietveld model,
// with a wavelength it can take.
void check_rietveld_sets(const RunParameters& par, const ScatteringSets& sets);

// Phase p's sites as rie.par gave them become the reference positions of the folding; a
// site type outside the phase's types tmin..tmax stops the run.
void rietveld_sites(StructureModel& structure, int p, int tmin, int tmax);

// The model of every set with the parameters as read ("rmc.rie.ini." tables and the
// initial chi-squares), and in a run without RMC cycles the refinement ("rmc.rie."
// tables).
void initial_rietveld(Run& run, RunIO& io);

// A run without RMC cycles that refines the Rietveld model alone.
bool rietveld_only(const RunParameters& par, const Rietveld& rietveld);

// The refinement of a Rietveld run with the cell coupling when cycle icyc is due for one.
// True when the boxes were regenerated from the refined cells. Refined cells that would
// bring half the width of a box below the radius of the pair distributions are taken by
// no box: throws RadiusBeyondBox.
bool rietveld_block(Run& run, RunIO& io);

// rie.res, the fitted unit cells "rmc.ucc.fit.", the final cells on the log.
void final_rietveld(Run& run, RunIO& io);
// rie.fit: the settings and the parameter vector as refined.
void final_rietveld_fit(const Rietveld& rietveld, RunIO& io);
// The chi-square and R values of the diffraction sets at the end of the run.
void final_rietveld_chisq(const Rietveld& rietveld, const ScatteringSets& sets, int ndiff, RunIO& io);

}  // namespace rmc
