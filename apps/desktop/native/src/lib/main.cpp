#include "run.hpp"

int main(int argc, char** argv) { tolvar::run(argc, argv); }
