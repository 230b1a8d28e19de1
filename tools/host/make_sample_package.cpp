// Writes the host's sample package: make_sample_package PICTURES OUTPUT,
// where PICTURES is the folder of the package's pictures. The build runs it
// to put sample_package.zip beside the host program.
#include <cstdio>
#include <fstream>
#include <string>

#include "host/sample_package.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PICTURE_FOLDER OUTPUT.zip\n", argc > 0 ? argv[0] : "make_sample_package");
        return 2;
    }
    std::vector<host::sample::Bytes> files;
    std::string error;
    if (!host::sample::read_pictures(argv[1], &files, &error)) {
        std::fprintf(stderr, "make_sample_package: %s\n", error.c_str());
        return 1;
    }
    const host::sample::Bytes package = host::sample::build_package(files);
    // Written beside the target and renamed over it, so that a failed run
    // never leaves a cut package where the host looks for one.
    const std::string output = argv[2];
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(package.data()), static_cast<std::streamsize>(package.size()));
        if (!out) {
            std::fprintf(stderr, "make_sample_package: cannot write %s\n", partial.c_str());
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "make_sample_package: cannot write %s\n", output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
