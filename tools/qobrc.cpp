// qobrc: the resource compiler.
//
//   qobrc -o OUT.RSR SOURCE.rtxt...   compiles the sources into one file
//   qobrc --dump FILE.RSR [-o OUT]    writes the canonical text of any file
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rtxt.h"

// Reads the file whole, in binary so that line ends stay as they are. An empty file makes the
// insertion fail on s, not on f, so it still counts as read and gives an empty string.
static bool readFile(const std::string &path, std::string *out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return !f.bad();
}

// Written beside the target and renamed over it, so a failed run never
// leaves a half-written resource file behind.
static bool writeFile(const std::string &path, const std::string &bytes) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f) return false;
    }
    // std::rename is free to refuse a target that already exists, so the old file is removed
    // first. The inner block has ended by now, which closes tmp before it is renamed.
    std::remove(path.c_str());
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

static int usage() {
    std::cerr << "usage: qobrc -o OUT.RSR SOURCE.rtxt...\n       qobrc --dump FILE.RSR [-o OUT.rtxt]\n";
    return 2;
}

int main(int argc, char **argv) {
    std::string out;
    bool dump = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        // A trailing -o with no name after it fails this test and reaches the '-' branch below,
        // which prints the usage and returns 2.
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
        else if (!std::strcmp(argv[i], "--dump")) dump = true;
        else if (argv[i][0] == '-') return usage();
        else inputs.push_back(argv[i]);
    }
    if (dump) {
        if (inputs.size() != 1) return usage();
        std::string bytes;
        if (!readFile(inputs[0], &bytes)) {
            std::cerr << "qobrc: cannot read " << inputs[0] << "\n";
            return 1;
        }
        RsrcFileImage img;
        int16_t err = rsrcParseFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &img);
        // Only rsrcParseBad ends the dump; with any other result the image goes on to rtxtDump.
        if (err == rsrcParseBad) {
            std::cerr << "qobrc: " << inputs[0] << ": not a well-formed resource file\n";
            return 1;
        }
        std::string text = rtxtDump(img);
        if (out.empty()) {
            std::cout << text;
            return std::cout ? 0 : 1;
        }
        if (!writeFile(out, text)) {
            std::cerr << "qobrc: cannot write " << out << "\n";
            return 1;
        }
        return 0;
    }
    if (out.empty()) return usage();
    // One image gathers the sources in command-line order, so a type and ID repeated in a second
    // source is refused as a duplicate. Nothing is written until all of them have compiled, and an
    // error before that leaves an existing output file as it was.
    RsrcFileImage img;
    for (const std::string &in : inputs) {
        std::string text, err;
        if (!readFile(in, &text)) {
            std::cerr << "qobrc: cannot read " << in << "\n";
            return 1;
        }
        if (!rtxtCompile(text, in, &img, &err)) {
            std::cerr << err << "\n";
            return 1;
        }
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!rsrcWriteFile(img, &bytes, &why)) {
        std::cerr << "qobrc: " << out << ": " << why << "\n";
        return 1;
    }
    if (!writeFile(out, std::string(bytes.begin(), bytes.end()))) {
        std::cerr << "qobrc: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
