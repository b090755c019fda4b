// The link to the script compiler in development mode, and the probe of the
// work folder for temporary files.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when no temporary file can be created in WorkFolder.
extern uint8_t ReadOnlyMedia;

// The control block both sides share while the compiler runs.
inline constexpr const char* kCompilerControlName = "VANTORCompilerFileMapObject";
inline constexpr const char* kCompilerItemsName = "VANTORCompilerFileMapObject2";
inline constexpr const char* kCompilerPath = "system\\DORuv\\DORuv.exe";
inline constexpr const char* kCompilerCommandLine = "system\\DORuv\\DORuv.exe vt";
inline constexpr uint32_t kCompilerControlBytes = 512;
inline constexpr size_t kControlPhaseDone = 0;    // u32, compiler: 1 when compiled
inline constexpr size_t kControlEngineReady = 4;  // u32, engine: 1 when the item block exists
inline constexpr size_t kControlResult = 12;      // u8, compiler: 1 success
inline constexpr size_t kControlItemCount = 16;   // i32, compiler
inline constexpr size_t kControlBlockSize = 20;   // i32, compiler; 0 counts as 16
inline constexpr size_t kControlVersion = 128;    // u32, engine
inline constexpr size_t kControlWorkFolder = 132;  // NUL-terminated text, both sides
inline constexpr size_t kControlWorkFolderBytes = 380;
inline constexpr uint32_t kCompilerLinkVersion = 555;
inline constexpr uint32_t kCompilerPollMs = 10;

// 0 when the compiled files have been received (WorkFolder is then the
// compiler's work folder and the current folder); 1 or -1 stops start-up.
int32_t RunScriptCompiler();
// 0 when the compiler can be opened for reading; else the licence notice
// and 1.
int32_t CheckCompilerPresent();
// Sets ReadOnlyMedia; 0.
int32_t ProbeTempFileCreation();

// Builds CompilerItems over the engine's own copy of an item block. False
// when an item does not lie inside the block or its name has no NUL within
// its length; CompilerItems is then empty.
bool BuildCompilerItems(const uint8_t* block, size_t size, int32_t count);
// Forgets the received items and their block.
void ReleaseCompilerItems();
