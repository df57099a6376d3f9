/*
 * Entry point: hands all work to ruvo::run, then returns zero.
 */
#include "lib.hpp"

int main() { ruvo::run(); }
