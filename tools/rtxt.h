// The resource text language (resources/README.md): compiling sources into a
// resource file image and dumping any image back to canonical text.
#pragma once
#include <string>

#include "../kit/src/rsrc_format.h"

// Compiles one source text (UTF-8) and appends its resources to img. A
// resource whose type and ID are already in img is an error. On failure,
// err holds "<fileName>:<line>: <message>".
bool rtxtCompile(const std::string &text, const std::string &fileName, RsrcFileImage *img, std::string *err);

// The canonical text of every resource of img, in image order. Compiling
// the result gives img back byte for byte.
std::string rtxtDump(const RsrcFileImage &img);
