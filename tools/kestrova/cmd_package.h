// The packaging subcommands of kestrova:
//
//   kestrova pack --exe PROGRAM.exe --pdf DOC.pdf -o OUT.exe [--name FILENAME]
//                 [--owner PW] [--user PW] [--affiliate ID] [--keep N,N,...] [--sort 0-5]
//   kestrova unpack PROGRAM.exe -o DOC.pdf
//
// argv[0] is the subcommand's name. Arguments are UTF-8. Exit codes: 0 done,
// 1 the program, document or package was refused (message on stderr as
// "location : message"), 2 usage error.
#pragma once

int RunPackCommand(int argc, char** argv);
int RunUnpackCommand(int argc, char** argv);
