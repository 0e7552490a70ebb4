// Lumetrax: start-up, the freeglut callbacks and the view commands.
int main() { return 0; }
