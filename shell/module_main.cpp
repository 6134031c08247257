// The module's own main: never called by the host; does nothing.
int main() { return 0; }
