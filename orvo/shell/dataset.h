// Moved: the programs outside orvo still include it here until their includes follow.
#pragma once
#include "orvo/kernels/dataset.h"
