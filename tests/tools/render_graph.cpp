// Renders the graph that the program shows for the history in a settings file, as a binary
// PPM, so end-to-end tests can compare the real window with the core's drawing. Given a third
// path, it also writes the settings file as the program saves it after one more sample, so
// the Linux and the Windows builds of the core can be compared byte for byte.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "monitor/graph.h"
#include "monitor/history_log.h"
#include "monitor/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: render_graph <pelm.ini> <out.ppm> [<saved.ini>]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "render_graph: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    pelmor::Profile profile = pelmor::Profile::parse(bytes.str());
    pelmor::StoredSettings stored = pelmor::readSettings(profile, {1 << 30, 1 << 30});
    if (argc == 4) {
        pelmor::appendToLog(stored.LogData, stored.LogCount, 42);
        pelmor::writeSettings(profile, stored);
        const std::int32_t saveCount = pelmor::checkCopy(bytes.str()).saveCount.value_or(0) + 1;
        std::ofstream saved(argv[3], std::ios::binary);
        saved << pelmor::wholeSaveBytes(profile, saveCount);
        if (!saved) {
            std::cerr << "render_graph: cannot write " << argv[3] << "\n";
            return 1;
        }
    }

    pelmor::Canvas canvas(pelmor::kGraphWidth, pelmor::kGraphHeight);
    pelmor::DrawGraph(canvas, pelmor::kGraphWorld,
                      {0, 0, pelmor::kGraphWidth, pelmor::kGraphHeight}, stored.LogData,
                      stored.LogCount);

    std::ofstream out(argv[2], std::ios::binary);
    out << "P6\n" << canvas.width() << " " << canvas.height() << "\n255\n";
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const pelmor::TColor c = canvas.pixel(x, y);
            out.put(static_cast<char>(c & 0xFF));
            out.put(static_cast<char>((c >> 8) & 0xFF));
            out.put(static_cast<char>((c >> 16) & 0xFF));
        }
    }
    return out ? 0 : 1;
}
