// Where the host finds its font: the DejaVu faces of Debian's
// fonts-dejavu-core, looked up in the data folders of the XDG base-directory
// rules ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share), below
// fonts/truetype/dejavu.
#pragma once

#include <string>

namespace host {

struct FontFaces {
    std::string regular;  // the face of every font id
    std::string bold;     // the face of bold font ids; empty: the regular face
};

// The path of a font file of that name in the first data folder that has
// it; empty when none has.
std::string find_font_file(const std::string &file_name);

// DejaVu Sans and DejaVu Sans Bold; a face not found is left empty.
FontFaces find_default_faces();

}  // namespace host
