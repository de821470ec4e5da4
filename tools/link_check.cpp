// The one source of the link checks (tools/CMakeLists.txt): the layer's
// library, linked into a shared object whole, supplies everything else.
