#pragma once

// Registers the compiled-in icons (":/res/<name>.png"). Linking mirelo_res already registers them;
// calling this at start-up makes the step explicit and is harmless when repeated.
void mireloInitResources();
