#include <iostream>

#include "common/console.h"
#include "orvo/program/program.h"
#include "orvo/shell/context.h"

int main() {
  common::Console con(std::cin, std::cout);
  orvo::Context ctx(con);
  return orvo::run_orvo(ctx);
}
