// A program standing in for a test program, for the check that a test passes
// only when its program ran to its end: it prints its arguments, one a line,
// and exits with the status given by --status N (0 without it). Without
// arguments it is a program that ends at once and says nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc)
            status = std::atoi(argv[++i]);
        else
            std::printf("%s\n", argv[i]);
    }
    return status;
}
