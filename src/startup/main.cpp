// Process entry.
int main(int argc, char** argv) { return 0; }
