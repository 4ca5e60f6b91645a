// orvane-docs DESCRIPTIONS DOCS_REFERENCE_FOLDER [--stubs]
// Writes the script reference from the registrations and the description table; says what the table lacks
// (and ends with 1 then). --stubs prints an entry to fill in for every function the table does not describe.
#include "ReferenceChecks.h"
#include "ReferenceWriter.h"

#include <kavro/SafeFileWriter.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{

// A file that cannot be opened reads as an empty string, the same as an empty file; main treats
// that as unreadable.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void printStubs(const Orvane::Docs::Catalogue& catalogue, const Orvane::Docs::DescriptionTable& table)
{
    // Prints, for each class, only the functions the table does not describe, under a "== Name"
    // header written once before the first of them. Arguments are named a1, a2 and so on, followed
    // by a "# takes:" comment giving their bound types and the result.
    auto stubsOf = [&](const Orvane::Docs::BoundClass& bound) {
        bool headed = false;
        for (const auto& function : bound.functions)
        {
            if (table.method(bound.name, function.name))
                continue;
            if (!headed)
                std::printf("\n== %s\n", bound.name.c_str());
            headed = true;
            std::printf("%s(", function.name.c_str());
            for (size_t i = 0; i < function.arguments.size(); ++i)
                std::printf("%sa%zu", i ? ", " : "", i + 1);
            std::printf(")\n    # takes:");
            for (const auto& argument : function.arguments)
                std::printf(" %s;", Orvane::SqPlus::DescribeType(argument).c_str());
            std::printf(" gives %s\n", Orvane::SqPlus::DescribeType(function.result).c_str());
        }
    };
    stubsOf(catalogue.globals);
    for (const auto& bound : catalogue.classes)
        stubsOf(bound);
}

// Writes the files that changed and removes pages and pictures the reference no longer has.
bool writeFiles(const std::filesystem::path& folder, const std::vector<Orvane::Docs::GeneratedFile>& files)
{
    // Every generated path goes into written, changed or not, so that the cleanup below keeps
    // unchanged files.
    std::filesystem::create_directories(folder);
    std::set<std::string> written;
    for (const auto& file : files)
    {
        written.insert(file.path);
        const std::string path = (folder / file.path).string();
        // A file whose bytes already match is left alone; a missing file reads as empty and so is
        // written.
        if (readWhole(path) == std::string(file.bytes.begin(), file.bytes.end()))
            continue;
        std::string failure;
        // The first file that fails to write ends the run before any old files are removed.
        if (Kavro::WriteFileReplacing(path, file.bytes.data(), file.bytes.size(), &failure) != 0)
        {
            std::fprintf(stderr, "orvane-docs: cannot write %s: %s\n", path.c_str(), failure.c_str());
            return false;
        }
    }
    // Only .md and .png files directly in the folder are removed, and only when no generated file
    // has the same name; other files stay.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string extension = entry.path().extension().string();
        if ((extension == ".md" || extension == ".png") && !written.count(entry.path().filename().string()))
            std::filesystem::remove(entry.path());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means bad usage or an unreadable description file, and 1 means a write failure
    // or problems in the table.
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: orvane-docs DESCRIPTIONS DOCS_REFERENCE_FOLDER [--stubs]\n");
        return 2;
    }
    const std::string text = readWhole(argv[1]);
    if (text.empty())
    {
        std::fprintf(stderr, "orvane-docs: cannot read %s\n", argv[1]);
        return 2;
    }
    const auto table = Orvane::Docs::readDescriptionTable(text);
    const auto catalogue = Orvane::Docs::catalogueScriptApi();
    // --stubs is recognised only as the third argument; it prints and writes no files.
    if (argc > 3 && std::strcmp(argv[3], "--stubs") == 0)
    {
        printStubs(catalogue, table);
        return 0;
    }
    // The reference is written before the checks, so it is updated even when the table has
    // problems; those problems then give status 1.
    if (!writeFiles(argv[2], Orvane::Docs::writeReference(catalogue, table)))
        return 1;
    const auto problems = Orvane::Docs::checkDescriptions(catalogue, table);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
    return problems.empty() ? 0 : 1;
}
