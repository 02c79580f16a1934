#include "driver/driver.h"

#include <memory>

#include "parser/keymapparser.h"
#include "platform/safeoutput.h"
#include "platform/standarderror.h"

namespace keyconv {

namespace {

void printError(std::string_view before, std::string_view arg, std::string_view after)
{
    std::string text(before);
    text += upToNul(arg);
    text += after;
    writeStandardError(text);
}

} // namespace

int runKeyconv(const std::vector<std::string> &args)
{
    const std::size_t argc = args.size();
    const std::size_t header = (argc >= 2 && args[1] == "--header") ? 1 : 0;
    if (argc < 3 + header) {
        writeStandardError("Usage: keyconv [--header] <kmap> [<additional kmaps> ...] <zmap>\n"
                           "  --header   can be used to generate Zv's default compiled in zmap.\n");
        return 1;
    }

    std::vector<std::unique_ptr<InputFile>> inputs;
    for (std::size_t i = 1 + header; i + 1 < argc; ++i) {
        auto in = std::make_unique<InputFile>(args[i]);
        if (!in->open()) {
            printError("Could not read from '", args[i], "'.\n");
            return 2;
        }
        inputs.push_back(std::move(in));
    }

    SafeOutput output(args[argc - 1]);
    if (!output.open()) {
        printError("Could not write to '", args[argc - 1], "'.\n");
        return 3;
    }

    KeymapParser parser;
    for (auto &in : inputs) {
        if (!parser.parseKmap(*in)) {
            output.abandon();
            printError("Parsing kmap '", in->fileName(), "' failed.\n");
            return 4;
        }
    }

    if (const int32_t count = parser.parseWarningCount()) {
        writeStandardError("\nParsing the specified keymap(s) produced " + std::to_string(count)
                           + " warning(s).\nYour generated zmap might not be complete.\n");
    }

    const bool written = output.write([&](OutputFile &f) {
        return header ? parser.generateHeader(f) : parser.generateZmap(f);
    });
    if (!written) {
        writeStandardError("Generating the zmap failed.\n");
        return 5;
    }

    for (auto &in : inputs)
        in->close();
    output.close();
    return 0;
}

} // namespace keyconv
