/*
 * Program entry point; all of the work happens in ruvo::run, which never returns.
 */
#include "app/start.hpp"

int main() { ruvo::run(); }
