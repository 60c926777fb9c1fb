/*
 * Entry point: passes the arguments straight to panelMain and returns its result.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return kdx::panelMain(argc, argv); }
