// kestrova: the engine's command-line program (info, save, pack, unpack).
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/objects/SmallBlocks.h"
#include "tools/kestrova/Cli.h"
#include "tools/kestrova/Platform.h"
#include "tools/kestrova/cmd_package.h"

int main(int argc, char** argv) {
    // The program's own thread keeps small blocks too (see SmallBlocks.h).
    const CSmallBlockScope blocks;
    SetUpConsole();
    TuneMemoryAllocator();
    InstallInterruptHandler();
    std::vector<std::string> args = GetUtf8Arguments(argc, argv);
    if (!args.empty() && (args[0] == "pack" || args[0] == "unpack")) {
        // The packaging commands take argv-style UTF-8 arguments, argv[0] being
        // the subcommand.
        std::vector<char*> pointers;
        for (std::string& arg : args) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        const int count = static_cast<int>(args.size());
        const int status = args[0] == "pack" ? RunPackCommand(count, pointers.data())
                                             : RunUnpackCommand(count, pointers.data());
        std::fflush(stdout);
        return status;
    }
    const CCliStreams streams{stdout, stderr, IsStderrTerminal(), true};
    const int status = RunKestrova(args, streams);
    std::fflush(stdout);
    return status;
}
