// The shipped Zorv32.dll as a file and as a loaded module: its export
// directory names the module Zorv32N and lists exactly the six entry points
// by their undecorated names, it imports only system DLLs, both time stamps
// are 0, and the loader resolves the names to the functions the import
// library binds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "zorv32.h"

namespace {

// The directory of this executable, where the DLL under test was copied.
std::string ModuleDirectory() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A PE image read from disk, with bounds-checked access by file offset and
// by relative virtual address.
class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) return;
        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
        nt_ = At<IMAGE_NT_HEADERS32>(uint32_t(dos->e_lfanew));
        if (!nt_ || nt_->Signature != IMAGE_NT_SIGNATURE) nt_ = nullptr;
    }

    const IMAGE_NT_HEADERS32* Nt() const { return nt_; }

    template <class T>
    const T* At(uint32_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }

    // File offset of an RVA, or ~0u when no section holds it.
    uint32_t Offset(uint32_t rva) const {
        const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            reinterpret_cast<const uint8_t*>(&nt_->OptionalHeader) + nt_->FileHeader.SizeOfOptionalHeader);
        for (unsigned i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            const auto* s = At<IMAGE_SECTION_HEADER>(
                uint32_t(reinterpret_cast<const uint8_t*>(section + i) - bytes_.data()));
            if (!s) return ~0u;
            const uint32_t size = std::max(s->Misc.VirtualSize, s->SizeOfRawData);
            if (rva >= s->VirtualAddress && rva - s->VirtualAddress < size)
                return rva - s->VirtualAddress + s->PointerToRawData;
        }
        return ~0u;
    }

    // The NUL-terminated string at an RVA ("" when it runs off the file).
    std::string String(uint32_t rva) const {
        const uint32_t offset = Offset(rva);
        if (offset >= bytes_.size()) return "";
        const char* begin = reinterpret_cast<const char*>(bytes_.data() + offset);
        const char* end = reinterpret_cast<const char*>(bytes_.data() + bytes_.size());
        const char* nul = std::find(begin, end, '\0');
        return nul == end ? "" : std::string(begin, nul);
    }

    const IMAGE_DATA_DIRECTORY& Directory(unsigned index) const {
        return nt_->OptionalHeader.DataDirectory[index];
    }

private:
    std::vector<uint8_t> bytes_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

class ShippedDll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(pe_.Nt(), nullptr) << "not a PE file: " << path_;
        ASSERT_EQ(pe_.Nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
        ASSERT_TRUE(pe_.Nt()->FileHeader.Characteristics & IMAGE_FILE_DLL);
    }
    const std::string path_ = ModuleDirectory() + "Zorv32.dll";
    const PeFile pe_{path_};
};

TEST_F(ShippedDll, ExportsExactlyTheSixEntryPointsOfModuleZorv32N) {
    const IMAGE_DATA_DIRECTORY& dir = pe_.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = pe_.At<IMAGE_EXPORT_DIRECTORY>(pe_.Offset(dir.VirtualAddress));
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(pe_.String(exports->Name), "Zorv32N");
    EXPECT_EQ(exports->TimeDateStamp, 0u);
    EXPECT_EQ(exports->NumberOfFunctions, 6u);
    ASSERT_EQ(exports->NumberOfNames, 6u);

    std::vector<std::string> names;
    for (uint32_t i = 0; i < exports->NumberOfNames; ++i) {
        const auto* nameRva = pe_.At<uint32_t>(pe_.Offset(exports->AddressOfNames + 4 * i));
        ASSERT_NE(nameRva, nullptr);
        names.push_back(pe_.String(*nameRva));
    }
    // The name table is sorted, as the loader's binary search needs.
    const std::vector<std::string> expected = {"Zorv32",    "ZorvBitmap32",     "ZorvDIB32",
                                               "ZorvGetVersion32", "ZorvInit32", "ZorvWriteGetSize"};
    EXPECT_EQ(names, expected);
}

TEST_F(ShippedDll, ImportsOnlySystemDllsAndCarriesNoTimeStamp) {
    EXPECT_EQ(pe_.Nt()->FileHeader.TimeDateStamp, 0u);

    const IMAGE_DATA_DIRECTORY& dir = pe_.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    std::set<std::string> imported;
    for (uint32_t offset = pe_.Offset(dir.VirtualAddress);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = pe_.At<IMAGE_IMPORT_DESCRIPTOR>(offset);
        ASSERT_NE(d, nullptr);
        if (d->Name == 0) break;
        imported.insert(Lower(pe_.String(d->Name)));
    }
    const std::set<std::string> system = {"kernel32.dll", "gdi32.dll", "user32.dll", "msvcrt.dll"};
    for (const std::string& name : imported) EXPECT_TRUE(system.count(name)) << "imports " << name;
    EXPECT_TRUE(imported.count("kernel32.dll"));
    EXPECT_TRUE(imported.count("gdi32.dll"));
}

// The loader finds each entry point by its undecorated name, inside the
// module; the decorated names are not exported. Called through the found
// address with the stdcall convention, the functions answer as the ones the
// import library binds.
TEST_F(ShippedDll, LoaderResolvesTheUndecoratedNames) {
    HMODULE module = GetModuleHandleA("Zorv32.dll");
    ASSERT_NE(module, nullptr);
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const uint32_t imageSize = pe_.Nt()->OptionalHeader.SizeOfImage;
    const struct {
        const char* name;
        const char* decorated;
    } cases[] = {
        {"ZorvInit32", "ZorvInit32@8"},     {"Zorv32", "Zorv32@8"},
        {"ZorvBitmap32", "ZorvBitmap32@12"}, {"ZorvDIB32", "ZorvDIB32@12"},
        {"ZorvWriteGetSize", "ZorvWriteGetSize@8"}, {"ZorvGetVersion32", "ZorvGetVersion32@0"},
    };
    std::set<const void*> addresses;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* found = reinterpret_cast<const uint8_t*>(GetProcAddress(module, c.name));
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found >= base && found < base + imageSize);
        addresses.insert(found);
        EXPECT_EQ(GetProcAddress(module, c.decorated), nullptr);
    }
    EXPECT_EQ(addresses.size(), 6u);

    using Version = uint32_t(__stdcall*)();
    using Init = uint16_t(__stdcall*)(BarcodeInfo*, uint32_t);
    const auto version = reinterpret_cast<Version>(GetProcAddress(module, "ZorvGetVersion32"));
    const auto init = reinterpret_cast<Init>(GetProcAddress(module, "ZorvInit32"));
    EXPECT_EQ(version(), 0x00040034u);
    EXPECT_EQ(ZorvGetVersion32(), 0x00040034u);
    BarcodeInfo byName, linked;
    std::memset(&byName, 0xAB, sizeof byName);
    std::memset(&linked, 0xCD, sizeof linked);
    EXPECT_EQ(init(&byName, sizeof byName), ZorvInit32(&linked, sizeof linked));
    EXPECT_EQ(std::memcmp(&byName, &linked, sizeof byName), 0);
    EXPECT_EQ(byName.StructSize, 148u);
}

}  // namespace
