// SPDX-License-Identifier: MIT
#include "driver/driver.h"

#include <memory>
#include <new>
#include <optional>

#include "parser/keymapparser.h"
#include "platform/safeoutput.h"
#include "platform/standarderror.h"

namespace keyconv {

namespace {

// The messages name files as they were given. They are printed without
// allocating memory, since running out of it is one way to get here.
void printError(std::string_view before, std::string_view arg, std::string_view after)
{
    writeStandardError({before, upToNul(arg), after});
}

// Runs one step of the run; running out of memory in it is that step's
// failure, with the step's own status and message.
template <typename Step> bool attempt(Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc &) {
        return false;
    }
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
        const bool opened = attempt([&] {
            auto in = std::make_unique<InputFile>(args[i]);
            if (!in->open())
                return false;
            inputs.push_back(std::move(in));
            return true;
        });
        if (!opened) {
            printError("Could not read from '", args[i], "'.\n");
            return 2;
        }
    }

    // An output that the run created and does not complete is removed when
    // `output` goes, on every path out of this function.
    std::optional<SafeOutput> output;
    if (!attempt([&] { return output.emplace(args[argc - 1]).open(); })) {
        output.reset();
        printError("Could not write to '", args[argc - 1], "'.\n");
        return 3;
    }

    std::unique_ptr<KeymapParser> parser;
    std::size_t parsing = 0;
    const bool parsed = attempt([&] {
        parser = std::make_unique<KeymapParser>();
        for (; parsing < inputs.size(); ++parsing)
            if (!parser->parseKmap(*inputs[parsing]))
                return false;
        return true;
    });
    if (!parsed) {
        // Give the memory back before anything else.
        parser.reset();
        output->abandon();
        printError("Parsing kmap '", inputs[parsing]->fileName(), "' failed.\n");
        return 4;
    }

    if (const int32_t count = parser->parseWarningCount()) {
        const std::string number = std::to_string(count); // short enough to need no memory
        writeStandardError({"\nParsing the specified keymap(s) produced ", number,
                            " warning(s).\nYour generated zmap might not be complete.\n"});
    }

    const bool written = attempt([&] {
        return output->write([&](OutputFile &f) {
            return header ? parser->generateHeader(f) : parser->generateZmap(f);
        });
    });
    if (!written) {
        writeStandardError({output->failureNote(), "Generating the zmap failed.\n"});
        return 5;
    }

    for (auto &in : inputs)
        in->close();
    output->close();
    return 0;
}

} // namespace keyconv
