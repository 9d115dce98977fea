// The probe that links what a target links, and nothing of its own.
int main() {
    return 0;
}
