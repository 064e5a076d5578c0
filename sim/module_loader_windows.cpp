// Loading an effect module with the Windows loader, as a host application
// loads the modules in its plug-ins folder.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>

#include "effect_driver.h"

namespace sim {
namespace {

// The loader wants backslashes; the path may also come with forward ones.
std::wstring WidePath(const std::string& path) {
  if (path.empty() || path.size() > INT_MAX) return {};
  const int size = static_cast<int>(path.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

}  // namespace

Result<std::unique_ptr<Module>> Module::Load(const std::string& path) {
  // The loader searches its folders for a bare name, where another library
  // of that name could load: such a name is a file in the current folder.
  const bool bare = path.find_first_of("/\\:") == std::string::npos;
  HMODULE handle = LoadLibraryW(WidePath(bare ? ".\\" + path : path).c_str());
  if (!handle) {
    return Failure{path + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")"};
  }
  const FARPROC symbol = GetProcAddress(handle, "MainEntry");
  if (!symbol) {
    FreeLibrary(handle);
    return Failure{path + ": no MainEntry"};
  }
  return std::unique_ptr<Module>(
      new Module(handle, reinterpret_cast<PF_EntryPointFunc>(reinterpret_cast<void*>(symbol))));
}

Module::~Module() { FreeLibrary(static_cast<HMODULE>(handle_)); }

}  // namespace sim
