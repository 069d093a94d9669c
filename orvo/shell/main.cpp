/*
 * Runs orvo on standard input and output, its result the exit status.
 */
#include <iostream>

#include "common/console.h"
#include "orvo/shell/orvo.h"

int main() {
  common::Console con(std::cin, std::cout);
  orvo::Context ctx(con);
  return orvo::run_orvo(ctx);
}
