// The program's main routine.
int main()
{
    return 0;
}
