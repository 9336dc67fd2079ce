// The stand-in editor of the test programs (the end-to-end tests, the demo's
// and the benchmark's editor) answers the tools' own spelling of the
// protocol: those tests judge what the tools do with an editor, while the
// self-test, which spells the protocol itself, judges the constants too.
#include "editor_link.h"
#include "stub_editor.h"
#include "text_block.h"

namespace {

std::string ToolsBlockName(uint32_t mainWindow) { return FormatBlockName(mainWindow); }

}  // namespace

const StubProtocol kStubProtocol = {EDITOR_CLASS_NAME, EDM_GETEDITWINDOW, EDM_QUERYPUTMODE,
                                    EDM_GETTEXT,       EDM_PUTTEXT,       ToolsBlockName};
