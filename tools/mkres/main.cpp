// Resource container builder (placeholder until the container format lands).
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
        std::FILE* f = std::fopen(argv[3], "wb");
        if (!f) return 1;
        std::fclose(f);
        return 0;
    }
    return argc == 4 && std::strcmp(argv[1], "append") == 0 ? 0 : 2;
}
