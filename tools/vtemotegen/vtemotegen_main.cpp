// vtemotegen: writes a stand-in E-mote data file (read by our VTEmote.dll)
// from a small text description, one item a line ('#' starts a comment):
//   size <width> <height>
//   colour <AARRGGBB>
//   motion <name> <frames> <AARRGGBB>
// Names are UTF-8 without spaces (the engine hands motion names to the
// library in UTF-8).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "standins/vtemote/emote_data.h"

namespace {

// Eight hexadecimal digits fill 32 bits exactly. Shorter text is padded on the left, so "FF0000"
// becomes 0x00FF0000, with alpha 0.
bool ParseColour(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Adds one description line to `c`. Blank and comment-only lines succeed without effect, a
// repeated size or colour replaces the earlier one, and motions accumulate in file order. After a
// failure `c` may be partly changed, so the caller has to give up on it.
bool ParseLine(const std::string& line, vtemote::CharacterData* c, std::string* error) {
    // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a name cuts the
    // name there too.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word, extra;
    if (!(in >> word)) return true;
    if (word == "size") {
        if (!(in >> c->Width >> c->Height) || c->Width == 0 || c->Height == 0 || c->Width > vtemote::kMaxSide ||
            c->Height > vtemote::kMaxSide) {
            *error = "size needs a width and a height of 1 to 4096";
            return false;
        }
    } else if (word == "colour") {
        std::string colour;
        if (!(in >> colour) || !ParseColour(colour, &c->Colour)) {
            *error = "colour needs AARRGGBB in hexadecimal";
            return false;
        }
    } else if (word == "motion") {
        vtemote::Motion m;
        std::string colour;
        // The name limit counts UTF-8 bytes: 85 characters of three bytes each just fit.
        if (!(in >> m.Name >> m.Frames >> colour) || !ParseColour(colour, &m.Colour) || m.Name.size() > 255) {
            *error = "motion needs a name (at most 255 bytes), a length in frames and AARRGGBB";
            return false;
        }
        c->Motions.push_back(m);
    } else {
        *error = "unknown item '" + word + "'";
        return false;
    }
    // Leftover words are an error, so "size 640 480 2" is refused instead of losing the 2.
    if (in >> extra) {
        *error = "unexpected '" + extra + "'";
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong usage and 1 for a failure. The output is opened after the whole description
// has been accepted, so a faulty description leaves an existing output file untouched.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vtemotegen <description.txt> <out.psb>\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << "vtemotegen: cannot read " << argv[1] << "\n";
        return 1;
    }
    vtemote::CharacterData character;
    std::string line, error;
    for (int number = 1; std::getline(source, line); ++number) {
        // Drops the carriage return that getline may leave on files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!ParseLine(line, &character, &error)) {
            std::cerr << argv[1] << ":" << number << ": " << error << "\n";
            return 1;
        }
    }
    // ParseLine refuses a zero width, so zero here means that no size line was read.
    if (character.Width == 0 || character.Motions.size() > 65535) {
        std::cerr << argv[1] << ": a size line is required (and at most 65535 motions)\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = vtemote::WriteCharacterData(character);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here as well, since writing to such a stream leaves it in a failed
    // state.
    if (!out) {
        std::cerr << "vtemotegen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
