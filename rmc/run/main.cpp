// PLOVEN: the batch Reverse Monte Carlo program. It reads fixed-name files in the
// working directory, asks nothing and takes no arguments.
#include <iostream>

#include "common/console.h"
#include "rmc/run/ploven.h"

int main() {
  common::Console con(std::cin, std::cout);
  return rmc::ploven(con);
}
