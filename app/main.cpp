// Placeholder until the Qt face and start-up exist.
int main() { return 0; }
