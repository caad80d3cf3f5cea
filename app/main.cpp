#include <cstdio>

int main() {
    std::puts("KorvalUtil");
    return 0;
}
